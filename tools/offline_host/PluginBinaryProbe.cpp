#include "PluginBinaryProbe.h"
#include "SystemError.h"
#include "SystemText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace offlinehost
{
namespace
{
// Where the framework looks for a bundle's binary on this system.
std::string binaryIn (const juce::File& bundle)
{
    struct utsname system {};
    ::uname (&system);
    return bundle.getChildFile ("Contents").getChildFile (juce::String (system.machine) + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so")
        .getFullPathName()
        .toStdString();
}

// The address space the loader reserves for the binary: the span of its loadable segments. 0
// where the file is no 64-bit ELF object this can read (the loader will say what it is).
size_t loadedSpan (int fd)
{
    Elf64_Ehdr header {};
    if (::pread (fd, &header, sizeof (header), 0) != (ssize_t) sizeof (header)
        || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_phentsize != sizeof (Elf64_Phdr) || header.e_phnum == 0)
        return 0;

    std::vector<Elf64_Phdr> segments (header.e_phnum);
    const auto bytes = (ssize_t) (segments.size() * sizeof (Elf64_Phdr));
    if (::pread (fd, segments.data(), (size_t) bytes, (off_t) header.e_phoff) != bytes)
        return 0;

    Elf64_Addr start = ~(Elf64_Addr) 0, end = 0;
    for (const auto& segment : segments)
    {
        if (segment.p_type != PT_LOAD)
            continue;
        start = std::min (start, segment.p_vaddr);
        end = std::max (end, segment.p_vaddr + segment.p_memsz);
    }
    return end > start ? (size_t) (end - start) : 0;
}

// The error the system gives for what loading the binary needs first: a descriptor for it, its
// span mapped, a page of it mapped to run. 0 where all of that can be had.
int probeLoading (const std::string& binary)
{
    const auto fd = ::open (binary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;

    int failure = 0;
    for (const auto& [length, protection] : { std::pair<size_t, int> { loadedSpan (fd), PROT_READ },
                                              std::pair<size_t, int> { (size_t) ::getpagesize(), PROT_READ | PROT_EXEC } })
    {
        if (length == 0)
            break;
        auto* mapped = ::mmap (nullptr, length, protection, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED)
        {
            failure = errno;
            break;
        }
        ::munmap (mapped, length);
    }

    ::close (fd);
    return failure;
}
} // namespace

juce::String whyNoPluginWasFound (const juce::File& bundle, const juce::String& typedName)
{
    const auto notFound = "no VST3 plug-in found in " + typedName;
    const auto cannotLoad = "cannot load the plug-in " + typedName + ": ";
    const auto binary = binaryIn (bundle);

    struct stat info;
    if (::stat (binary.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? notFound : cannotLoad + systemErrorText (errno);

    // Loaded, the binary offered no plug-in.
    if (auto* loaded = ::dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
    {
        ::dlclose (loaded);
        return notFound;
    }

    if (const auto failure = probeLoading (binary); failure != 0)
        return cannotLoad + systemErrorText (failure);

    ::dlerror();
    if (auto* loaded = ::dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        ::dlclose (loaded);
        return notFound;
    }

    // The loader names the file it could not take: the binary itself, for what it holds (no ELF
    // object, another machine's), or a library it needs, which is no fault of the bundle.
    const auto* words = ::dlerror();
    const std::string loaderError (words != nullptr ? words : "");
    const auto aboutBinary = binary + ": ";
    if (loaderError.rfind (aboutBinary, 0) == 0)
        return notFound + " (" + systemText (loaderError.substr (aboutBinary.size())) + ")";
    return loaderError.empty() ? notFound : cannotLoad + systemText (loaderError);
}
} // namespace offlinehost
