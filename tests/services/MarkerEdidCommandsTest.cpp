// Markers and custom EDID files: what each command sends and how each answer
// shape is taken.

#include "DataFileRows.h"

namespace HandlerBench {
namespace {

// Every member is filled, so the params show which members the save sends. Only the location
// varies between calls: an empty one is left out, as the params check below shows.
Dravo::EdidFileSaveInfo edidFile(const std::string& location)
{
    Dravo::EdidFileSaveInfo value;
    value.idx = 2;
    value.type = "edid";
    value.srcName = "HDMI 2";
    value.name = "4K";
    value.location = location;
    return value;
}

std::vector<Row> markerEdidRows()
{
    // From a source with every member set, the marker show sends only srcName and color. Clearing
    // sends the same method with an empty object. The EDID save is answered 5 and still succeeds.
    return {
        getRow<Dravo::GetDsMarkerVersion>(dravoName("GetDsMarkerVersion"), "ds:marker:version", "{}",
                                          Wait::Unconditional, R"({"version":2})", "2"),
        getRow<Dravo::GetDsMarkerGetUploadPath>(dravoName("GetDsMarkerGetUploadPath"), "ds:marker:getUploadPath",
                                                "{}", Wait::Unconditional, R"("/upload/markers")",
                                                "'/upload/markers'"),
        setRow(dravoName("SetDsMarkerShow"), maker<Dravo::SetDsMarkerShow>(everySourceMember()), "ds:marker:show",
               R"({"srcName":"HDMI 1","color":2})", Wait::Unconditional, "0"),
        setRow(dravoName("DoDsMarkerClear"), maker<Dravo::DoDsMarkerClear>(), "ds:marker:show", "{}",
               Wait::Unconditional, "1"),
        getRow<Dravo::GetCustomEdidFileIndexList>(dravoName("GetCustomEdidFileIndexList"), "edid:getIndexList", "{}",
                                                  Wait::Unconditional, R"([{"idx":1,"name":"1080p","empty":false}])",
                                                  "[(1 1080p)]"),
        getRow<Dravo::GetCustomEdidFileGetUploadPath>(dravoName("GetCustomEdidFileGetUploadPath"),
                                                      "edid:getUploadPath", "{}", Wait::Unconditional,
                                                      R"("/upload/edid")", "'/upload/edid'"),
        setRow(dravoName("SetCustomEdidFileSave"), maker<Dravo::SetCustomEdidFileSave>(edidFile("/media/usb")),
               "edid:save", R"({"idx":2,"type":"edid","srcName":"HDMI 2","name":"4K","location":"/media/usb"})",
               Wait::Unconditional, "5"),
        setRow(dravoName("SetCustomEdidFileDelete"), maker<Dravo::SetCustomEdidFileDelete>(2), "edid:delete",
               R"({"idx":2})", Wait::Unconditional, "0"),
    };
}

HANDLER_TABLE_TESTS_OVER(MarkerEdidTable, markerEdidRows, Over::Projector)

TEST(MarkerEdidCommands, ShowingAndClearingTakeOnlyZeroOrOne)
{
    // Both marker commands count only 0 and 1 as success.
    checkAcceptance(maker<Dravo::SetDsMarkerShow>(everySourceMember()));
    checkAcceptance(maker<Dravo::DoDsMarkerClear>());
}

TEST(MarkerEdidCommands, EdidSetsTakeAnyResult)
{
    const Reader nothing = [](const Fw::Cmd&) { return std::string("-"); };
    // Answers of -1 and {} each still give one success, so the EDID save and delete do not check
    // their result.
    checkShapes(maker<Dravo::SetCustomEdidFileSave>(edidFile("")), nothing, {{"-1", "-", 1}, {"{}", "-", 1}});
    checkShapes(maker<Dravo::SetCustomEdidFileDelete>(9), nothing, {{"3", "-", 1}, {"null", "-", 1}});
}

TEST(MarkerEdidCommands, ParamsOfTheMarkerAndTheEdidSave)
{
    Bench bench;
    bench.comm->replyResult(parse("0"));
    Dravo::DsSourceParams source;
    source.srcName = "S";
    source.color = 3;
    const Outcome show = bench.run(std::make_shared<Dravo::SetDsMarkerShow>(source));
    EXPECT_EQ(show.params(), parse(R"({"color":3,"srcName":"S"})"));
    // color must go out as an integer.
    EXPECT_TRUE(show.params()["color"].isIntegral());

    const Outcome clear = bench.run(std::make_shared<Dravo::DoDsMarkerClear>());
    EXPECT_EQ(clear.method(), "ds:marker:show");
    EXPECT_TRUE(clear.params().isObject());
    // Clearing sends an empty object, not the empty array the listener commands send.
    EXPECT_EQ(clear.params().size(), 0u);

    const Outcome without = bench.run(std::make_shared<Dravo::SetCustomEdidFileSave>(edidFile("")));
    // An empty location is left out, leaving four members.
    EXPECT_EQ(without.params(), parse(R"({"idx":2,"type":"edid","srcName":"HDMI 2","name":"4K"})"));
    const Outcome with = bench.run(std::make_shared<Dravo::SetCustomEdidFileSave>(edidFile("D:\\edid\\..\\x.bin")));
    // The location is sent unchanged, backslashes and .. included.
    EXPECT_EQ(with.params().size(), 5u);
    EXPECT_EQ(with.params()["location"], Json::Value("D:\\edid\\..\\x.bin")) << "sent as given";
}

TEST(MarkerEdidCommands, AnswerShapes)
{
    // A missing version or a null answer reads as 0. A boolean answer gives a failure callback.
    checkShapes<Dravo::GetDsMarkerVersion>({
        {R"({"version":2})", "2", 1},
        {"{}", "0", 1},
        {"null", "0", 1},
        {"true", "-", 0, 1},
    });
    // The EDID slots are read as the custom test-pattern slots.
    checkShapes<Dravo::GetCustomEdidFileIndexList>({
        {"[]", "[]", 1},
        {R"([{"idx":4}])", "[(4  empty)]", 1},
        {"{}", "[]", 1},
        {R"(["slot"])", "-", 0, 1},
    });
    checkShapes<Dravo::GetDsMarkerGetUploadPath>({
        {"null", "''", 1},
        {"[]", "-", 0, 0, "Type is not convertible to string"},
    });
    checkShapes<Dravo::GetCustomEdidFileGetUploadPath>({
        {"null", "''", 1},
        {R"({"path":"/x"})", "-", 0, 0, "Type is not convertible to string"},
    });
}

} // namespace
} // namespace HandlerBench
