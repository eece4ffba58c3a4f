#pragma once

// The result structures and value records that the device library's commands
// carry. All are plain value types: public fields in a fixed order, copyable
// and movable, no behaviour of their own. Numbers and flags start at zero,
// texts and lists empty, unless a field notes another starting value (the
// value a converter leaves in place when the device does not send the member).
// The converters that fill them from JSON live with the dispatch code.

#include <map>
#include <string>
#include <utility>
#include <vector>

// Manual address settings of a projector's network interface: dotted IPv4
// texts, sent under JSON keys of the same names.
struct NetworkSettings {
    std::string ip;
    std::string netmask;
    std::string gateway;
};

// The SNMP address of a projector as dotted IPv4 text.
struct SnmpSettings {
    std::string snmpIp;
};

namespace Tavrenna::DravoDevice {

// ---------------------------------------------------------------------------
// Status, lists and properties
// ---------------------------------------------------------------------------

// One status item of the device.
struct StatusItem {
    int idx = 0;
    std::string desc;
    std::string value;
    int status = 0;
    std::string group; // the code of the item's status group, e.g. "SYST"
};

// The summary of one status group; no conversion fills its item list.
struct StatusGroup {
    std::string group;
    std::string name;
    std::string icon;
    std::vector<StatusItem> items;
    int status = 0;
};

// One entry of the "list" of a "control:getProperties" answer.
struct PropertiesItem {
    int idx = 0;
    std::string text;
    std::string icon;
    std::string hint;
};

// One slot of the custom EDID or custom test-pattern store.
struct CustomSlot {
    int idx = 0;
    std::string name;
    bool empty = false;
};

// One stored profile.
struct ProfileInfo {
    int idx = 0;
    bool empty = false;
    std::string date;
    std::string name;
};

// One item of a profile as the profile query reports it.
struct ProfileQueryInfo {
    int idx = 0;
    std::string name;
    bool recommended = false;
    bool enabled = false;
};

// One licence notice of the device.
struct ProjectorLicenseInfo {
    std::string name;
    std::string notice;
    int state = 0;
};

// One entry of a drop-down list.
struct DropDownItemInfo {
    int idx = 0;
    std::string text;
};

// One entry of the signal list (same fields as a drop-down entry, own type).
struct SignalInfo {
    int idx = 0;
    std::string text;
};

// A key press delivered by the keys watch.
struct KeyInfo {
    int keyCode = 0;
    int extendedKeyCode = 0; // "keyCodeExt" when keyCode is 90, else 0
    int keypad = 0;
    bool isExtended = false; // true exactly when keyCode is 90
};

// Progress of a device process (upgrade installation, interrogation).
struct DravoProcessState {
    int state = 0;
    int overall = 0;
    int timeRemaining = 0;
    int task = 0;
    std::string taskName;
};

// ---------------------------------------------------------------------------
// Device data files
// ---------------------------------------------------------------------------

// The value of the file commands that take data from a named source. Each
// command sends only the members it needs.
struct DsSourceParams {
    int idx = 0;
    std::string srcName;
    std::string name;
    std::string type;
    int color = 0;
    std::string channel;
    bool flag = false; // carried along, never sent
    int sor = -1;      // -1: not given, so not sent
};

// The value of the custom test-pattern save and rename commands.
struct CustomTestPatternFileInfo {
    int idx = 0;
    std::string type;
    std::string srcName;
    std::string format;
    std::string name;
    std::string location;
};

// The value of the custom EDID save command.
struct EdidFileSaveInfo {
    int idx = 0;
    std::string type;
    std::string srcName;
    std::string name;
    std::string location;
};

// The value of the geometry show-and-save command.
struct GeometryShowSaveInfo {
    int idx = 0;
    std::string srcName;
    std::string name;
    std::string type;
};

// ---------------------------------------------------------------------------
// Video, inputs, channels and the video extender
// ---------------------------------------------------------------------------

// One channel: a stored combination of input slot and signal settings.
struct ChannelInfo {
    int idx = 0;
    std::string name;
    int slot = 0;
    int input = 0;
    int portConfig = 1; // port-configuration layout, 1 to 8
    int signalType = 0;
    std::string signalTypeStr;
    std::string res;
    std::string vFreq;
    bool locked = false;
    bool autoSelect = false;
};

// One entry of the aspect ratio list.
struct AspectRatioInfo {
    int idx = 0;
    std::string icon;
    std::string text;
    std::string hint;
};

// The picture of one input: its thumbnail and signal.
struct VideoThumbnailInfo {
    int rows = 0;
    int cols = 0;
    int planeId = 0;
    int idx = 0;
    std::string name;
    std::string path;
    std::string res;
    int thumbW = 0;
    int thumbH = 0;
    int signalType = 0;
    std::string signalTypeStr;
    std::string vFreq;
    int imageType = 0;
    std::vector<std::pair<int, int>> subImages; // (slot, input)
    bool active = false;
    int portConfig = -1;
};

// One input of the fibre video extender.
struct DwexInput {
    std::string portName;
    std::string res;
    std::string vFreq;
    std::string signalTypeStr;
    bool available = false;
};

// One fibre output of the video extender and the input routed to it.
struct DwexRoute {
    std::string label;
    int fiberIndex = 0;
    bool connected = false;
    bool cached = false;
    std::string name;
    std::string model;
    std::string ip;
    std::string serial;
    int selectedInput = 0;
    std::vector<DropDownItemInfo> inputs; // idx: input number, text: its label
    bool insufficientBandwidth = false;
};

// ---------------------------------------------------------------------------
// Geometry: convergence, keystone, edge blending
// ---------------------------------------------------------------------------

// One corner of the convergence grid: its input point and the (x, y)
// points of its red, green and blue components, in that order.
struct EConvergenceCorner {
    std::pair<int, int> input{0, 0};
    std::vector<std::pair<float, float>> colorPoints;
};

// The whole convergence grid.
struct ConvergenceSettings {
    int numPoints = 0;
    int width = 0;
    int height = 0;
    std::vector<EConvergenceCorner> points;
    std::string errorMessage;
};

// One corner of the two-dimensional keystone with the limits the device reports.
struct KeystoneCorner {
    int x = 0;
    int y = 0;
    int xMin = 0;
    int xMax = 0;
    int yMin = 0;
    int yMax = 0;
};

struct Keystone2dSettings {
    KeystoneCorner topLeft;
    KeystoneCorner topRight;
    KeystoneCorner bottomRight;
    KeystoneCorner bottomLeft;
};

struct KeystoneSpritesCorner {
    int x = 0;
    int y = 0;
    int state = 0;
};

struct Keystone2dSpritesSettings {
    KeystoneSpritesCorner topLeft;
    KeystoneSpritesCorner topRight;
    KeystoneSpritesCorner bottomRight;
    KeystoneSpritesCorner bottomLeft;
};

// The one-dimensional keystone.
struct Keystone1dSettings {
    int min = 0;
    int max = 0;
    int value = 0;
    std::string mode;
};

struct Keystone1dSpritesSettings {
    int value = 0;
    std::string mode;
    int state = 0;
};

// The blend of one side of the image.
struct EdgeBlendValues {
    std::string edge; // "left", "right", "top" or "bottom"
    int width = 0;
    int max = 0;
    int maxPercent = 0;
};

// The black blend: widths per side and the offset zones (-1 for a zone
// without a value).
struct BlackEdgeBlendValues {
    std::vector<EdgeBlendValues> edges;
    int offsetMax = 0;
    std::vector<int> zones;
};

// ---------------------------------------------------------------------------
// Light source
// ---------------------------------------------------------------------------

// The status of one lamp.
struct LampStatusInfo {
    int lampIdx = 0;
    int status = 0;
    std::string sn;
    std::string installDate;
    std::string type;
    std::string description;
    int hoursTotal = 0;
    int hoursLowPwr = 0;
    int hoursMedPwr = 0;
    int hoursHighPwr = 0;
    int hoursBulbUp = 0;
    int hoursBulbDown = 0;
    int hoursLevel0 = 0;
    int hoursLevel90 = 0;
    int hoursLevel180 = 0;
    int hoursLevel270 = 0;
    int hoursPreInstalled = 0;
    int strikesTotal = 0;
    int strikesFailed = 0;
    int strikesHot = 0;
    int strikesFailedHot = 0;
    int unexpectedOffs = 0;
    int voltage = 0;
};

// The drive level of a laser as its notifications report it.
struct LaserDriveInfo {
    bool enabled = false;
    float value = 0.0f;
    float max = 0.0f;
    float min = 0.0f;
    float softmax = 0.0f;
    float softmin = 0.0f;

    // "(enabled 1, drive50, max100, min0, softmax90, softmin10)": each level
    // in general notation with six significant digits, "nan" while unknown.
    std::string toString() const;
};

// The maximum drive-level gains; a fourth gain of exactly -1.0 means that
// there is none.
struct DriveLevelGains {
    double gain1 = 0.0;
    double gain2 = 0.0;
    double gain3 = 0.0;
    double gain4 = 0.0;
};

// The drive-level gain limits in the order of the device's array.
struct DriveLevelGainLimits {
    double limit1 = 0.0;
    double limit2 = 0.0;
    double limit3 = 0.0;
    double limit4 = 0.0;
    double limit5 = 0.0;
    double limit6 = 0.0;
    double limit7 = 0.0;
    double limit8 = 0.0;
};

// ---------------------------------------------------------------------------
// LED tile wall
// ---------------------------------------------------------------------------

struct PavonisWallTile {
    std::string id;
    std::string name;
    int x = -1;
    int y = -1;
};

struct PavonisWallFrelmator {
    std::string id;
    std::string name;
    std::vector<PavonisWallTile> tiles;
};

// The wall: its controller and its Frelmators keyed by id.
struct PavonisWallDevice {
    std::string id;
    std::string name;
    std::map<std::string, PavonisWallFrelmator> frelmators;
};

struct PavonisWallControllerData {
    std::string version;
    std::string serial;
};

struct PavonisFrelmatorData {
    std::string version;
    std::string serial;
};

// The settings of one tile (M0 to M2: the tile's modules 0 to 2).
struct PavonisTileData {
    std::string version;
    std::string serial;
    std::string mfgrM0;
    std::string mfgrM1;
    std::string mfgrM2;
    int port = -1;
    unsigned int runtimeM0 = 0;
    unsigned int runtimeM1 = 0;
    unsigned int runtimeM2 = 0;
    std::string cM0;
    std::string cM1;
    std::string cM2;
};

// The power state of one Frelmator port.
struct PavonisFrelmatorPower {
    std::string id;
    int port = 0;
    bool power = false;
};

// The factory status of the module calibration-file download.
struct SystemInjestStatus {
    int moduleCalFileDownloadStatus = 0; // 0 to 5
    std::string moduleCalFileDownloadMessage;
    int moduleCount = 0;
};

struct PavonisBinNumber {
    std::string id;
    std::string binM0;
    std::string binM1;
    std::string binM2;
};

struct PavonisModuleAssemblyNumber {
    std::string id;
    std::string assM0;
    std::string assM1;
    std::string assM2;
};

struct PavonisModuleSerialNumber {
    std::string id;
    std::string serialM0;
    std::string serialM1;
    std::string serialM2;
};

struct PavonisModuleType {
    std::string id;
    int typeM0 = 0;
    int typeM1 = 0;
    int typeM2 = 0;
};

struct PavonisModulePitch {
    std::string id;
    int pitchM0 = 0;
    int pitchM1 = 0;
    int pitchM2 = 0;
};

struct PavonisTemperatureSensorData {
    std::string id;
    int tempFpga = 0;
    float tempM0 = 0.0f;
    float tempM1 = 0.0f;
    float tempM2 = 0.0f;
};

// One colour-sensor reading of one module. The caller fills id, module,
// sensitivity and colorSelect of a query; an answer fills id, module, x, y, z.
struct PavonisColorSensorData {
    std::string id;
    int module = 0;
    int sensitivity = 0;
    int colorSelect = 0;
    int x = 0;
    int y = 0;
    int z = 0;
};

// The LED drive levels of one tile: three rows of (red, green, blue).
struct PavonisTileDriveValues {
    std::string id;
    std::vector<std::vector<int>> ledDrives;
};

struct PavonisModuleAnalysis {
    std::vector<int> CS;
    bool NGOEnable = false;
    std::string NGOMode;
    bool TGOEnable = false;
    std::vector<float> avgNatGamXYZ;
    std::vector<float> currentNative;
    std::string modSt;
    float ModTemp = 0.0f;
    std::vector<float> modTweaks;
    std::vector<float> natTemps;
    std::vector<int> pixCoeffs;
    std::vector<float> tarGam;
    std::vector<float> tarGamxyz;
    std::vector<float> tarWhite;
    std::vector<float> tempCompMtx;
    std::vector<float> tempCompNatGam;
    std::vector<float> tempSlopes;
};

struct PavonisModuleCalibrationInfo {
    std::string fileType;
    std::string fileVersion;
    std::string torvikVersion;
    std::string softwareBuildVersion;
    std::string dateAndTime;
    std::vector<int> calStationId;
    std::vector<int> redDriveLevels;
    std::vector<int> greenDriveLevels;
    std::vector<int> blueDriveLevels;
    std::vector<int> whiteDriveLevels;
    std::vector<int> serial;
    std::string modSerial;
    int pixelPitch = 0;
    std::vector<int> temps;
};

// The units and modules that a factory query asks (an empty id asks all).
struct PavonisModuleQuery {
    std::string id;
    std::vector<int> module;
    std::vector<double> data;
    bool flag = false; // carried along, never sent
};

struct PavonisModuleFcclSettings {
    int coeff = 0;
    int module = 0;
    int pitch = 0;
    std::string id;
};

struct PavonisModuleDataFile {
    std::string fileName;
    int module = 0;
    std::string id;
    std::string extra; // carried along, never sent
    int pitch = 0;
};

struct PavonisBackLedSettings {
    std::string id;
    int red = 0;
    int green = 0;
    int blue = 0;
};

// LED drive settings of one tile; -1 (the starting value) leaves a drive
// value out of the request.
struct PavonisTileLedDriveSettings {
    std::string id;
    std::vector<int> module;
    int ledDrG1 = -1;
    int ledDrG2 = -1;
    int ledDrRed = -1;
    int ledDrGreen = -1;
    int ledDrBlue = -1;
};

struct FactoryVerification {
    std::vector<std::string> assembly;
    std::vector<std::string> serial;
    std::vector<int> valid;
};

struct GenericInfoDisplaying {
    std::vector<std::string> text0;
    std::vector<std::string> text1;
    std::vector<std::string> text2;
    std::vector<std::string> text3;
    int nopn = 0;
    int font = 0;
    bool vC = false;
    bool hC = false;
    std::string searchString;
};

struct ModuleHighlight {
    std::vector<int> port;
    std::vector<int> module;
    std::string id; // sent as "id" when not empty, "all:all" otherwise
    int pattern = 0;
    std::string colorCode;
};

struct TileIdentify {
    std::vector<int> port;
    std::vector<int> module;
    std::string id;
    std::string colorCode;
};

// Value structures of the wall controller commands; an empty id sends
// "all:all".
struct ArrayCoordinatesSettings {
    std::string id;
    int x = 0;
    int y = 0;
};

struct FrelmatorTestPatternSettings {
    std::vector<int> unused; // carried along, never sent
    std::vector<int> module;
    std::string id;
    int enable = 0;
    int mode = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
};

struct TestPatternGeneratorSettings {
    std::string id;
    int mode = 0;
    int render = 0;
    int resPreset = 0;
    int frameRate = 0;
    int bitDepth = 0;
    bool animEnable = false;
};

struct TargetGamutOverrideSettings {
    std::string id;
    bool enable = false;
    int redY = 0;
    int greenY = 0;
    int blueY = 0;
};

struct MarloTestPatternSettings {
    std::string id;
    int mode = 0;
    unsigned int colorRed = 0;
    unsigned int colorGreen = 0;
    unsigned int colorBlue = 0;
};

} // namespace Tavrenna::DravoDevice
