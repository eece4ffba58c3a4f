#pragma once

// The preferences as the rest of the library sees them: the device list model
// and controller read them through this interface. The getters read the
// settings file at every call, so a value just written is seen at once; they
// may be called from any thread.

class IPreferencesModel {
public:
    virtual int getConnectionTimeout() = 0;
    virtual int getPowerOnDelay() = 0;
    virtual int getSimultaneousFileTransfers() = 0;
    virtual int getSerialCommandPort() = 0;
    virtual void restoreDefaults() = 0;

protected:
    // Not deleted through the interface: the owner holds the concrete model.
    ~IPreferencesModel() = default;
};
