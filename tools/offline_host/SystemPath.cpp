/*
 * Resolves the typed path with realpath. A UTF-8 result goes to the framework as it is; otherwise
 * the parent folder is opened with O_PATH and the name is joined to its /proc/self/fd entry, that
 * descriptor kept until the next find() or destruction.
 */
#include "SystemPath.h"
#include "SystemText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace offlinehost
{
FrameworkPath::~FrameworkPath()
{
    if (folder >= 0)
        ::close (folder);
}

bool FrameworkPath::find (const juce::String& typedPath)
{
    if (folder >= 0)
        ::close (std::exchange (folder, -1));

    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (typedPath.toRawUTF8(), nullptr), &std::free);
    if (resolved == nullptr)
        return false;

    const std::string canonical (resolved.get());
    if (isUtf8 (canonical.data(), canonical.size()))
    {
        frameworkFile = juce::File (systemText (canonical));
        return true;
    }

    // realpath gives an absolute path, so a slash is found; a slash at 0 means a file in the root,
    // as in /name.
    const auto slash = canonical.rfind ('/');
    const auto name = canonical.substr (slash + 1);
    if (! isUtf8 (name.data(), name.size()))
    {
        errno = EILSEQ;
        return false;
    }

    folder = ::open (slash == 0 ? "/" : canonical.substr (0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;

    frameworkFile = juce::File ("/proc/self/fd/" + juce::String (folder) + "/" + systemText (name));
    return true;
}
} // namespace offlinehost
