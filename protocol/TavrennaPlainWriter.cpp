#include "protocol/TavrennaPlainWriter.h"

#include "protocol/CompactText.h"

#include <memory>
#include <sstream>

namespace Tavrenna::Ostrabel::Protocol::Detail {

namespace {

std::unique_ptr<Json::StreamWriter> makeCompactWriter()
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    // Text goes out as its own bytes; escaping every non-ASCII character
    // would also replace bytes that are not valid UTF-8.
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

} // namespace

void appendCompactText(const Json::Value& value, std::string& out)
{
    // A stream writer keeps state while it writes, so each thread has its own
    // writer and its own buffer.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = makeCompactWriter();
    thread_local std::ostringstream text;
    text.str(std::string());
    text.clear();
    writer->write(value, &text);
    out += text.str();
}

} // namespace Tavrenna::Ostrabel::Protocol::Detail

namespace Json {

TavrennaPlainWriter::~TavrennaPlainWriter() = default;

String TavrennaPlainWriter::write(const Value& root)
{
    String text;
    Tavrenna::Ostrabel::Protocol::Detail::appendCompactText(root, text);
    return text;
}

} // namespace Json
