#include "SystemError.h"

#include <cstring>

namespace offlinehost
{
juce::String systemErrorText (int errorNumber)
{
    char text[256];
    return juce::String::fromUTF8 (strerror_r (errorNumber, text, sizeof (text))); // the GNU form
}
} // namespace offlinehost
