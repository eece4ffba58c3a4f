#pragma once

// What may be shown of a text that came from outside: in a log line, a
// toast, a cell or the console. Characters that would act rather than show
// are each replaced by one printable character, so a text keeps its length
// in UTF-16 code units (and any bound on it) and its place in a line:
//   - the C0 controls but tab (U+0000-U+001F) by their control pictures
//     (U+2400-U+241F: NUL reads "␀", ESC "␛", line feed "␊");
//   - DEL (U+007F) by its picture "␡";
//   - the C1 controls (U+0080-U+009F, next line U+0085 among them), the
//     line and paragraph separators (U+2028, U+2029), the bidirectional
//     controls (the embeddings, overrides and isolates U+202A-U+202E and
//     U+2066-U+2069, and the marks U+200E, U+200F and U+061C, which can
//     reverse the order of numbers in a line) and a surrogate without its
//     pair by the replacement character U+FFFD.
// Every other character is kept, tab, accented and non-Latin letters and
// emoji included, so an ordinary text comes back unchanged (the same
// string, not a copy of it). What of() gives back never breaks into several
// lines.

#include <QString>

class PrintableText {
public:
    // The text with each character above replaced.
    static QString of(const QString& text);
    // The same, but carriage return and line feed are kept as they came:
    // for a text shown as lines of its own, never for a line of the log.
    static QString keepingLineEnds(const QString& text);
};
