#pragma once

// The bounds on what a projector sends: its texts (host name, software
// version, test-pattern texts, installer task names), its lists (test
// patterns), what it says when something fails (a refusal's message, a
// failed request and its response, a web server's answer) and the replies of
// its serial link. Each is applied where the value enters the application
// library, so the models, the settings file, the log, the toasts and the
// scene never hold more. A longer text is cut on a character boundary (never
// inside a UTF-8 sequence or a surrogate pair); a longer list keeps its first
// entries; a longer message or reply keeps its beginning and says that it was
// cut and how long it was.
//
// A ProjectorInput belongs to one row (one projector): it logs the first cut
// of each kind of value once, so a projector that keeps sending the same long
// value does not flood the log. The bounding functions are thread safe.
//
// Every text they give back is printable (PrintableText): a control or
// bidirectional character the projector sent is replaced one for one, and
// bytes that are not UTF-8 become the replacement character, so a value can
// go into a log line, a toast, a cell or the console as it is. Ordinary
// text, accented and non-Latin letters included, comes back unchanged. A
// serial reply alone keeps its carriage returns and line feeds as they came:
// the console shows its lines, and the log's own guard replaces them.

#include "app/wrapper/PropertiesItemList.h"

#include <QString>

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

class ProjectorInput {
public:
    // The longest text kept, in UTF-16 code units (QChar).
    static constexpr int MAX_TEXT_LENGTH = 256;
    // The most entries of a list kept.
    static constexpr int MAX_LIST_LENGTH = 1024;
    // The longest message kept, in UTF-16 code units, before the note of its cut.
    static constexpr int MAX_MESSAGE_LENGTH = 512;
    // The longest serial reply kept, in UTF-16 code units, before the note
    // of its cut.
    static constexpr int MAX_REPLY_LENGTH = 4096;
    // The bytes of a reply that decide what is kept of it: whoever reads a
    // reply need keep no more of it, and only count the rest.
    static constexpr int REPLY_BYTES_KEPT = 3 * MAX_REPLY_LENGTH + 4;

    enum Kind { HostName, SoftwareVersion, TestPatternText, TestPatternList, TaskName, KindCount };

    // The text bounded to MAX_TEXT_LENGTH; cut (if given) says whether it was cut.
    static QString boundedText(const std::string& utf8, bool* cut = nullptr);
    static QString boundedText(const QString& text, bool* cut = nullptr);
    // The same, kept as UTF-8.
    static std::string boundedUtf8(const std::string& utf8, bool* cut = nullptr);
    // The text bounded to MAX_TEXT_LENGTH as one line: each run of white
    // space in it (line breaks included) one blank, none at either end.
    static QString boundedLine(const QString& text);
    static QString boundedLine(const std::string& utf8);

    // The message bounded to MAX_MESSAGE_LENGTH; a longer one ends in a note
    // of the cut with the length of the whole ("… [cut: 4194352 bytes in
    // all]"). Only the part kept is decoded.
    static QString boundedMessage(std::string_view utf8);
    static QString boundedMessage(const QString& text);
    // A serial reply bounded to MAX_REPLY_LENGTH: beginning holds its first
    // bytes (REPLY_BYTES_KEPT of them, or all it has), wholeBytes its whole
    // length. A longer one ends in a note of the cut with that length. Its
    // carriage returns and line feeds are kept.
    static QString boundedReply(std::string_view beginning, qint64 wholeBytes);
    // An exception's text, bounded: it may carry a projector's words.
    static QString messageOf(const std::exception& e);

    // The bounded value; logs "<what> from <address> cut to …" the first time
    // a value of this kind is cut.
    QString text(Kind kind, const std::string& utf8, const QString& address);
    std::string utf8(Kind kind, const std::string& utf8, const QString& address);
    // The first MAX_LIST_LENGTH patterns, each text, icon and hint bounded.
    std::vector<PropertiesItem> testPatterns(const std::vector<PropertiesItem>& list, const QString& address);

private:
    void noteCut(Kind kind, const QString& address);

    std::atomic<unsigned> logged{0};
};
