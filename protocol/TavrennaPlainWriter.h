#pragma once

// Compact JSON text without the line feed that ends a request on the wire:
// no blanks or line breaks, object members in ascending byte order of their
// keys, text written as UTF-8 bytes with only quotes, backslashes and control
// characters escaped.

#include <json/value.h>
#include <json/writer.h>

#include <string>

namespace Json {

class TavrennaPlainWriter : public Writer {
public:
    ~TavrennaPlainWriter() override;
    String write(const Value& root) override;
};

} // namespace Json
