/*
 * Keeps the pass-through confirmation phrase in one function-local ConfiguredSetting, bound to the
 * environment variable and a parser that lets only a valid phrase through. setPhrase checks the
 * form before storing, while clearPhrase and phrase forward to that same setting, so every phrase
 * passes isValidPhrase.
 */
#include "dravo/commands/basic/PassthroughConfirmation.h"

#include "dravo/commands/ConfiguredSetting.h"

namespace Tavrenna::DravoDevice {

namespace {

// The setting's parser: any text that isValidPhrase refuses reads as no phrase at all.
std::optional<std::string> parsePhrase(const std::string& text)
{
    if (!PassthroughConfirmation::isValidPhrase(text))
        return std::nullopt;
    return text;
}

ConfiguredSetting<std::string>& setting()
{
    // A static local, built on first use and shared by every later call.
    static ConfiguredSetting<std::string> phrase(PassthroughConfirmation::ENVIRONMENT_VARIABLE, parsePhrase);
    return phrase;
}

} // namespace

const char* const PassthroughConfirmation::ENVIRONMENT_VARIABLE = "DRAVO_PASSTHROUGH_CONFIRMATION";

bool PassthroughConfirmation::isValidPhrase(const std::string& phrase)
{
    if (phrase.size() != PHRASE_LENGTH)
        return false;
    for (const char c : phrase) {
        // Printable ASCII runs from ' ' (0x20) to '~' (0x7E); bytes of 0x80 and above fail whether
        // char is signed or not.
        if (c < ' ' || c > '~')
            return false;
    }
    return true;
}

bool PassthroughConfirmation::setPhrase(const std::string& phrase)
{
    if (!isValidPhrase(phrase))
        return false;
    setting().set(phrase);
    return true;
}

void PassthroughConfirmation::clearPhrase()
{
    setting().clear();
}

std::optional<std::string> PassthroughConfirmation::phrase()
{
    return setting().get();
}

} // namespace Tavrenna::DravoDevice
