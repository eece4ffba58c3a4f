#pragma once

// jsoncpp reading a received text on its own, with the reader the protocol
// handler reads with (one per thread, comments read past but not kept): the
// parse-only side of the benchmarks that set the whole road of a message
// against its parse, so that what the handler does before the reader (its
// scan of the values) counts against the road.

#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <string>

namespace BenchSupport {

inline bool bareRead(const char* text, std::size_t size, Json::Value& document)
{
    thread_local Json::Reader reader;
    return reader.parse(text, text + size, document, false);
}

inline bool bareRead(const std::string& text, Json::Value& document)
{
    return bareRead(text.data(), text.size(), document);
}

} // namespace BenchSupport
