/*
 * Converts a set of restoration steps to and from its comma-separated text. Text writes the
 * enabled steps in one fixed order. Parse accepts the words in any case, with spaces around them,
 * and takes both spellings of stabilise and colour.
 */
#include "restore/RestoreSteps.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

std::string Trimmed(std::string word)
{
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    word.erase(word.begin(), std::find_if_not(word.begin(), word.end(), space));
    word.erase(std::find_if_not(word.rbegin(), word.rend(), space).base(), word.end());
    // Lowering the case lets "All", "NONE" or " Dust " match the lower-case words below.
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    return word;
}

}  // namespace

std::string RestoreSteps::Text() const
{
    std::string text;
    const auto add = [&text](bool on, const char* word) {
        if (!on)
            return;
        if (!text.empty())
            text += ',';
        text += word;
    };
    add(stabilize, "stabilize");
    add(deflicker, "deflicker");
    add(color, "color");
    add(dust, "dust");
    return text;
}

bool RestoreSteps::Parse(const std::string& text, RestoreSteps& steps, std::string* problem)
{
    RestoreSteps parsed;
    // cropMargin is not part of the text, so the caller's value carries over. The four flags start
    // false.
    parsed.cropMargin = steps.cropMargin;
    const std::string whole = Trimmed(text);
    if (whole == "all") {
        parsed.stabilize = parsed.deflicker = parsed.color = parsed.dust = true;
    } else if (whole != "none" && !whole.empty()) {
        std::istringstream words(whole);
        std::string word;
        while (std::getline(words, word, ',')) {
            word = Trimmed(word);
            if (word == "stabilize" || word == "stabilise")
                parsed.stabilize = true;
            else if (word == "deflicker")
                parsed.deflicker = true;
            else if (word == "color" || word == "colour")
                parsed.color = true;
            else if (word == "dust")
                parsed.dust = true;
            else {
                if (problem)
                    *problem = "unknown restoration step \"" + word + "\"";
                return false;
            }
        }
    }
    // steps is written only once every word has matched, so a failed parse leaves it untouched.
    steps = parsed;
    return true;
}
