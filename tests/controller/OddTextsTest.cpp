// What a projector says reaches the log, the toasts and its row printable:
// each row of the table has one projector send one odd text as it would go
// on the wire (JSON escapes for the C0 controls, every other byte raw) as
// its refusal of Close shutter, as its software version, as its name and as
// the task name of its installer. What is toasted, logged and handed to the
// row holds no control, line-breaking or bidirectional character, and an
// ordinary text, in any script, comes through unchanged. Fake projectors on
// 127.58.7.1-16 (port 3003).

#include "tests/controller/WalkTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>

using namespace ControllerTest;
using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;

namespace {

// The first character of the text that would act rather than show: a C0
// control but tab, DEL, a C1 control, the line or paragraph separator, a
// bidirectional control (embeddings, overrides, isolates and marks) or half
// a surrogate pair; -1 for none.
int firstUnprintable(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        const bool control = (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        const bool bidirectional = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
                                   || (c >= 0x2066 && c <= 0x2069);
        const bool paired = QChar::isHighSurrogate(c)
                                ? i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                                : !QChar::isLowSurrogate(c) || (i > 0 && text.at(i - 1).isHighSurrogate());
        if (control || bidirectional || !paired)
            return i;
    }
    return -1;
}

// A JSON string as a projector's encoder writes it: quotes, backslashes and
// C0 controls escaped, every other byte as it is.
std::string quoted(const std::string& bytes)
{
    std::string out = "\"";
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += byte;
        } else if (b < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out += byte;
        }
    }
    return out + "\"";
}

// The answer to request number id, framed, with the given member.
QByteArray answer(int id, const std::string& member)
{
    return QByteArray::fromStdString("{\"id\":" + std::to_string(id) + ",\"jsonrpc\":\"2.0\"," + member + "}\n")
           + QByteArray(1, '\0');
}

// The id of the first request of method (and code) once it has arrived.
std::optional<int> arrived(const FakeProjector& projector, const std::string& method, const std::string& code = {})
{
    std::optional<int> id;
    waitUntil(
        [&] {
            for (const auto& request : projector.requests(method)) {
                if (code.empty() || request.code == code) {
                    id = request.id;
                    return true;
                }
            }
            return false;
        },
        15000);
    return id;
}

class OddTextsTest : public WalkTest {};

} // namespace

TEST_F(OddTextsTest, WhatAProjectorSaysIsToastedLoggedAndShownPrintable)
{
    const struct Case {
        const char* name;
        std::string sent;
        bool ordinary; // comes through unchanged
    } cases[] = {
        {"NUL", std::string("Shutter\0jammed", 14), false},
        {"colour escape", "\x1b[31mShutter jammed\x1b[0m", false},
        {"line breaks", "Shutter\r\njammed\n", false},
        {"DEL", "Shutter\x7fjammed", false},
        {"right-to-left override", "Shutter \u202Edemmaj\u202C now", false},
        {"right-to-left mark", "Shutter\u200F 12 34\u200F", false},
        {"isolates", "\u2066Shutter\u2069 \u2067jammed\u2069", false},
        {"C1 controls", "Shutter\u0085jammed\u009B31m", false},
        {"line separator", "T-Flashing\u2028INFO  2026-12-16T09:00:00.000 Upload to \"10.9.9.9\" successful.", false},
        {"paragraph separator", "Shutter\u2029jammed", false},
        {"bytes that are not UTF-8", "Shutter \xff\xfe jammed \x80", false},
        {"overlong encodings", "Shutter \xc0\xaf \xe0\x80\xaf jammed", false},
        {"an encoded surrogate", "Shutter \xed\xa0\x80 jammed", false},
        {"accented", "Obturateur bloqué, réessayez", true},
        {"non-Latin", "Затвор заклинило · 快门卡住 · シャッター", true},
        {"emoji", "Shutter jammed \xf0\x9f\x94\xa5", true},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sent = QString::fromUtf8(c.sent.data(), int(c.sent.size()));
        std::unique_ptr<FakeProjector> made = answeringProjector(QStringLiteral("127.58.7.%1").arg(n++));
        ASSERT_TRUE(made->isListening()) << "run the tests in a network namespace";
        made->on("status:getItem", Reply::silent());
        made->on("control:set", "SHU", Reply::silent());
        made->on("installer:getStatus", Reply::silent());
        FakeProjector& projector = addRow(std::move(made), StatusColour::Ok);
        DravoCommandWrapper& wrapper = *wrappers.back();
        QStringList software;
        QObject::connect(&wrapper, &DravoCommandWrapper::softwareChanged,
                         [&](const QString&, const QString& text) { software.append(text); });
        QStringList names;
        QObject::connect(&wrapper, &DravoCommandWrapper::nameChanged,
                         [&](const QString&, const QString& text) { names.append(text); });
        makeController(0);

        // The software version, asked for as the connection stands.
        const std::optional<int> version = arrived(projector, "status:getItem");
        ASSERT_TRUE(version);
        projector.sendRaw(answer(*version, "\"result\":[{\"idx\":0,\"value\":" + quoted(c.sent) + "}]"));
        ASSERT_TRUE(waitUntil([&] { return !software.isEmpty(); }));

        // The name, told by a notification once its watch is registered.
        ASSERT_TRUE(projector.waitForWatch("NET+HOST", 15000));
        projector.sendRaw(QByteArray::fromStdString(
                              R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"NET+HOST","value":)"
                              + quoted(c.sent) + "}}\n")
                          + QByteArray(1, '\0'));
        ASSERT_TRUE(waitUntil([&] { return !names.isEmpty(); }));

        // The refusal of Close shutter: a toast, and the failure logged.
        controller->setShutter(true);
        const std::optional<int> shutter = arrived(projector, "control:set", "SHU");
        ASSERT_TRUE(shutter);
        projector.sendRaw(answer(*shutter, "\"error\":{\"code\":-32000,\"message\":" + quoted(c.sent) + "}"));
        EXPECT_TRUE(waitUntil([&] { return list.toasts.size() >= 2; }, 30000)) << list.toasts.size() << " toasts";
        EXPECT_TRUE(waitUntil([&] { return !log.containing(QStringLiteral("DravoCommandWrapper failure")).empty(); }));

        // The installer's task name, asked for on a task as the monitors do.
        std::future<DravoCommandWrapper::DravoProcessState> progress =
            std::async(std::launch::async, [&wrapper] { return wrapper.getUpgradeProgress(); });
        const std::optional<int> status = arrived(projector, "installer:getStatus");
        ASSERT_TRUE(status);
        projector.sendRaw(answer(*status, "\"result\":{\"state\":2,\"overall\":10,\"timeRemaining\":60,\"task\":1,"
                                          "\"taskName\":"
                                              + quoted(c.sent) + "}"));
        ASSERT_TRUE(waitUntil(
            [&] { return progress.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 70000));
        const QString taskName = QString::fromStdString(progress.get().taskName);

        QStringList shown{software.front(), names.front(), taskName};
        for (const RecordingList::Toast& toast : list.toasts)
            shown.append(toast.text);
        for (const LogCapture::Line& line : log.lines())
            shown.append(line.text);
        for (const QString& text : shown)
            EXPECT_EQ(firstUnprintable(text), -1) << text.toStdString();
        bool toasted = false;
        for (const RecordingList::Toast& toast : list.toasts)
            toasted = toasted || toast.text.contains(QStringLiteral("Shutter"));
        EXPECT_TRUE(toasted || c.ordinary) << "the refusal's reason is told";
        if (c.ordinary) {
            EXPECT_EQ(software.front(), sent);
            EXPECT_EQ(names.front(), sent);
            EXPECT_EQ(taskName, sent);
            bool whole = false;
            for (const RecordingList::Toast& toast : list.toasts)
                whole = whole || toast.text.contains(sent);
            EXPECT_TRUE(whole) << list.toasts.back().text.toStdString();
            EXPECT_FALSE(log.containing(sent).empty());
        }
        controller.reset();
        list.dropRows();
        wrappers.clear();
        list.toasts.clear();
        log.clear();
    }
}
