/*
 * Builds the "error:" line about a file left behind in a 512-byte buffer inside the object and
 * writes it to standard error with write(). No heap, stdio or lock is used, so a signal handler
 * can call it. Text is split by shownPieceAt into pieces that are shown as they are or escaped
 * byte by byte, and numbers are turned into decimal by hand.
 */
#include "LeftBehindNotice.h"
#include "SystemText.h"

#include <cstring>
#include <unistd.h>

namespace offlinehost
{
namespace
{
// A line put together in a buffer of its own and written in as few calls as it takes.
class Line
{
public:
    // Shown as every message shows a name: bytes that are not UTF-8, and control characters,
    // escaped byte by byte.
    Line& operator<< (const char* text)
    {
        // An escaped byte becomes four characters: 0x1b is written as "\x1b".
        const char* digits = "0123456789abcdef";
        for (const auto* end = text + std::strlen (text); text < end;)
        {
            const auto piece = shownPieceAt (text, end);
            for (int i = 0; i < piece.length; ++i, ++text)
            {
                const auto c = (unsigned char) *text;
                if (piece.escaped)
                    for (const auto e : { '\\', 'x', digits[c >> 4], digits[c & 15] })
                        put (e);
                else
                    put ((char) c);
            }
        }
        return *this;
    }

    Line& operator<< (unsigned int number)
    {
        // Ten digits cover any 32-bit unsigned value. They are filled backwards from the
        // last-but-one byte, and the last byte stays 0 as the terminator: 407 fills digits[8..10].
        char digits[12] = {};
        auto at = sizeof (digits) - 1;
        do
            digits[--at] = (char) ('0' + number % 10);
        while ((number /= 10) > 0);
        return *this << (digits + at);
    }

    void end()
    {
        put ('\n');
        send();
    }

private:
    void put (char c)
    {
        // A full buffer is written out before the next byte, so a long line goes out in several
        // writes rather than being cut.
        if (used == sizeof (buffer))
            send();
        buffer[used++] = c;
    }

    void send()
    {
        for (size_t sent = 0; sent < used;)
        {
            const auto done = ::write (STDERR_FILENO, buffer + sent, used - sent);
            // On an error or a zero-byte write the rest is dropped. used is reset anyway, so the
            // buffer can be filled again.
            if (done <= 0)
                break; // nowhere left to say it
            sent += (size_t) done;
        }
        used = 0;
    }

    char buffer[512];
    size_t used = 0;
};

void sayTheRest (Line& line, const char* folderText, const char* name, int error)
{
    // glibc's untranslated description; nullptr for an unknown number, which is then shown as
    // "error N".
    const auto* reason = ::strerrordesc_np (error);
    line << "; the unfinished file " << folderText << "/" << name << " could not be removed (";
    if (reason != nullptr)
        line << reason;
    else
        line << "error " << (unsigned int) error;
    line << ")";
    line.end();
}
} // namespace

void sayLeftBehind (const char* whatEnded, const char* folderText, const char* name, int error)
{
    Line line;
    line << "error: " << whatEnded;
    sayTheRest (line, folderText, name, error);
}

void sayLeftBehindAtSignal (int signal, const char* folderText, const char* name, int error)
{
    Line line;
    // nullptr for a signal it does not know, which is then shown by number.
    const auto* description = ::sigdescr_np (signal);
    line << "error: stopped (";
    if (description != nullptr)
        line << description;
    else
        line << "signal " << (unsigned int) signal;
    line << ")";
    sayTheRest (line, folderText, name, error);
}
} // namespace offlinehost
