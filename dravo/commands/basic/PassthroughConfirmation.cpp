#include "dravo/commands/basic/PassthroughConfirmation.h"

#include <QByteArray>
#include <QtGlobal>

#include <mutex>

namespace Tavrenna::DravoDevice {

namespace {

std::mutex g_mutex;
std::optional<std::string> g_phrase;

} // namespace

const char* const PassthroughConfirmation::ENVIRONMENT_VARIABLE = "DRAVO_PASSTHROUGH_CONFIRMATION";

bool PassthroughConfirmation::isValidPhrase(const std::string& phrase)
{
    if (phrase.size() != PHRASE_LENGTH)
        return false;
    for (const char c : phrase) {
        if (c < ' ' || c > '~')
            return false;
    }
    return true;
}

bool PassthroughConfirmation::setPhrase(const std::string& phrase)
{
    if (!isValidPhrase(phrase))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_phrase = phrase;
    return true;
}

void PassthroughConfirmation::clearPhrase()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_phrase.reset();
}

std::optional<std::string> PassthroughConfirmation::phrase()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_phrase)
            return g_phrase;
    }
    const QByteArray fromEnvironment = qgetenv(ENVIRONMENT_VARIABLE);
    const std::string text = fromEnvironment.toStdString();
    if (isValidPhrase(text))
        return text;
    return std::nullopt;
}

} // namespace Tavrenna::DravoDevice
