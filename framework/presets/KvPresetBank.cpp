#include "KvPresetBank.h"

#include "KvPlatform.h"
#include "KvUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <fcntl.h>
 #include <io.h>
 #include <process.h>
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
//==============================================================================
// Files

struct FileCloser
{
    void operator() (FILE* f) const { std::fclose (f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

/** Null unless the path names a regular file that could be opened. A folder would "open" and
    then fail every read, and opening a named pipe would wait for a writer forever. */
FilePtr openForReading (const char* path)
{
    if (path == nullptr || path[0] == 0)
        return {};
#if defined(_WIN32)
    struct _stat64 info;
    if (_stat64 (path, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return {};
    return FilePtr (std::fopen (path, "rb"));
#else
    return FilePtr (kv::openRegularFile (path, "rb"));
#endif
}

long long fileSize (FILE* f)
{
#if defined(_WIN32)
    struct _stat64 info;
    return _fstat64 (_fileno (f), &info) == 0 ? (long long) info.st_size : -1;
#else
    struct stat info;
    return ::fstat (::fileno (f), &info) == 0 ? (long long) info.st_size : -1;
#endif
}

/** Lines of a file opened for reading, as a text-mode read on the products' home platform sees
    them: a CR LF pair reads as LF. A line keeps its LF and ends at it, at the end of the file or
    after maxLineBytes bytes (the rest then reads as the next line). Old banks were read in lines
    of 127 bytes, which cut numbers and quoted names in two without a word; no real line comes
    near this limit, which only bounds the memory one line can take. */
class LineReader
{
public:
    static constexpr size_t maxLineBytes = 65535;

    explicit LineReader (FILE* f) : file (f) { line.reserve (256); }

    /** False at the end of the file or after a read error (see failed()). */
    bool next()
    {
        line.clear();

        while (line.size() < maxLineBytes)
        {
            int c = get();
            if (c < 0)
                break;
            if (c == '\r' && peek() == '\n')
                c = get();
            line.push_back ((char) c);
            if (c == '\n')
                break;
        }

        if (line.empty())
            return false;

        ++lineNumber;
        return true;
    }

    /** The line, terminated; an embedded zero byte ends it for the parsers, as in C text. */
    const char* text() const noexcept { return line.c_str(); }
    int number() const noexcept { return lineNumber; }
    bool failed() const noexcept { return readError; }

private:
    bool fill()
    {
        if (pos < length)
            return true;
        pos = 0;
        length = std::fread (buffer, 1, sizeof (buffer), file);
        if (length == 0 && std::ferror (file))
            readError = true;
        return length > 0;
    }

    int get() { return fill() ? (unsigned char) buffer[pos++] : -1; }
    int peek() { return fill() ? (unsigned char) buffer[pos] : -1; }

    FILE* file;
    char buffer[16384];
    size_t pos = 0, length = 0;
    std::string line;
    int lineNumber = 0;
    bool readError = false;
};

//==============================================================================
// Text

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool startsWith (const char* text, const char* prefix) noexcept
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

char asciiLower (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
}

bool equalsAsciiIgnoreCase (const char* a, const char* b) noexcept
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (asciiLower (*a) != asciiLower (*b))
            return false;
    return *a == *b;
}

/** Decimal integer after leading white space, with an optional sign; no digits give 0. Text from
    a file can hold any number of digits, so the value saturates instead of overflowing. */
int parseInt (const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    long long value = 0;
    while (isDigit (*p))
        value = std::min (limit, value * 10 + (*p++ - '0'));

    return negative ? (int) -value : (int) std::min (value, limit - 1);
}

/** Narrowing that rounds out-of-range doubles to the largest float or infinity, as the hardware
    does, instead of leaving it undefined. */
float toFloat (double d)
{
    constexpr double maxFloat = std::numeric_limits<float>::max();
    const double overflowEdge = maxFloat + std::ldexp (1.0, 103); // half a unit above the largest

    if (std::isnan (d) || std::abs (d) <= maxFloat)
        return (float) d;

    const float clipped = std::abs (d) < overflowEdge ? std::numeric_limits<float>::max()
                                                      : std::numeric_limits<float>::infinity();
    return d < 0 ? -clipped : clipped;
}

/** "%.9g" of the value in the C locale: reads back to the same float bit for bit. */
std::string formatValue (float value)
{
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 9);
    return std::string (text, result.ptr);
}

/** End of the number that starts at p: optional '-', digits, optional '.', digits (one digit at
    least), optional exponent. p itself when no number starts there. */
const char* scanNumber (const char* p)
{
    const char* s = p;
    int digits = 0;

    if (*s == '-')
        ++s;
    for (; isDigit (*s); ++s)
        ++digits;
    if (*s == '.')
        for (++s; isDigit (*s); ++s)
            ++digits;
    if (digits == 0)
        return p;

    if (*s == 'e' || *s == 'E')
    {
        const char* e = s + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (isDigit (*e))
        {
            while (isDigit (*e))
                ++e;
            s = e;
        }
    }
    return s;
}

/** A key written as an element name must make a readable document: besides blanks, tabs and
    line ends, anything that is no XML name (a '<', a leading digit) would break the whole bank. */
bool isWritableKey (const std::string& key)
{
    if (key.empty() || ! isValidUtf8 (key.data(), key.size()))
        return false;

    auto isNameStart = [] (unsigned char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    };

    if (! isNameStart ((unsigned char) key[0]))
        return false;

    for (const char c : key)
        if (! (isNameStart ((unsigned char) c) || isDigit (c) || c == '-' || c == '.'))
            return false;
    return true;
}

//==============================================================================
// Writing

#if ! defined(_WIN32)
/** The file a write replaces: the target of a symbolic link rather than the link itself. */
std::string resolveTarget (const char* path)
{
    struct stat info;
    if (::lstat (path, &info) == 0 && S_ISLNK (info.st_mode))
        if (char* real = ::realpath (path, nullptr))
        {
            std::string resolved (real);
            std::free (real);
            return resolved;
        }
    return path;
}
#endif

std::atomic<unsigned> tempCounter { 0 };

/** A new file beside target, opened for writing; its name goes to tempPath. */
FilePtr createTempBeside (const std::string& target, std::string& tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
#if defined(_WIN32)
        tempPath = target + ".tmp-" + std::to_string (_getpid()) + "-" + std::to_string (tempCounter++);
        const int fd = _open (tempPath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }
        if (FILE* f = _fdopen (fd, "wb"))
            return FilePtr (f);
        _close (fd);
        std::remove (tempPath.c_str());
        return {};
#else
        tempPath = target + ".tmp-" + std::to_string (::getpid()) + "-" + std::to_string (tempCounter++);
        const int fd = ::open (tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }

        // The bank keeps the permissions it had.
        struct stat old;
        if (::stat (target.c_str(), &old) == 0 && S_ISREG (old.st_mode))
            ::fchmod (fd, old.st_mode & 07777);

        if (FILE* f = ::fdopen (fd, "wb"))
            return FilePtr (f);
        ::close (fd);
        ::unlink (tempPath.c_str());
        return {};
#endif
    }
    return {};
}

/** Flushes the file to the disk and closes it; false when anything of it went wrong. */
bool finishFile (FilePtr file)
{
    bool ok = std::fflush (file.get()) == 0 && ! std::ferror (file.get());
#if defined(_WIN32)
    ok = ok && _commit (_fileno (file.get())) == 0;
#else
    ok = ok && ::fsync (::fileno (file.get())) == 0;
#endif
    return (std::fclose (file.release()) == 0) && ok;
}

bool replaceFile (const std::string& from, const std::string& to)
{
#if defined(_WIN32)
    return MoveFileExA (from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename (from.c_str(), to.c_str()) == 0;
#endif
}

bool isReadOnlyFile (const std::string& path)
{
#if defined(_WIN32)
    return _access (path.c_str(), 0) == 0 && _access (path.c_str(), 2) != 0;
#else
    return ::access (path.c_str(), F_OK) == 0 && ::access (path.c_str(), W_OK) != 0;
#endif
}

/** False when pugixml ran out of memory on the way: it then hands out empty nodes that quietly
    take nothing, and saving such a document would replace the bank with part of it. */
bool buildDocument (pugi::xml_document& doc, const KvPresetStack& presets)
{
    bool ok = true;
    auto addText = [&ok] (pugi::xml_node parent, const char* name, const auto& value)
    {
        ok = parent.append_child (name).text().set (value) && ok;
    };

    pugi::xml_node root = doc.append_child ("presets");
    ok = ok && root;

    for (const KvPreset& preset : presets)
    {
        pugi::xml_node node = root.append_child ("preset");
        ok = node.append_attribute ("name").set_value (preset.name.c_str()) && ok;
        addText (node, "version", preset.getVersion());

        if (! preset.info.empty())
            addText (node, "info", preset.info.c_str());
        if (! preset.getPlugName().empty())
            addText (node, "plugName", preset.getPlugName().c_str());

        addText (node, "numParam", preset.getNumParams());

        pugi::xml_node params = node.append_child ("params");
        ok = ok && params;
        for (int i = 0; i < preset.getNumParams(); ++i)
        {
            pugi::xml_node param = params.append_child ("param");
            ok = param.append_attribute ("index").set_value (i) && ok;
            ok = param.append_attribute ("value").set_value (formatValue (preset.params[(size_t) i]).c_str()) && ok;
        }

        const size_t numPairs = std::min (preset.infoKeys.size(), preset.infoValues.size());
        for (size_t i = 0; i < numPairs; ++i)
            if (isWritableKey (preset.infoKeys[i]))
                addText (node, preset.infoKeys[i].c_str(), preset.infoValues[i].c_str());

        if (! ok)
            return false;
    }
    return ok;
}

KvResult parseFailure (pugi::xml_parse_status status)
{
    pugi::xml_parse_result result;
    result.status = status;
    return KvResult::error (result.description());
}

KvResult tooManyPresets()
{
    return KvResult::error (formatString ("more than %d presets in one file", kvPresetBankMaxPresets));
}

int sniffLines (LineReader& reader)
{
    while (reader.next())
    {
        const char* line = reader.text();
        if (line[0] == '\n' || line[0] == ';')
            continue;
        if (startsWith (line, "<?xml"))
            return kvPresetFileXml;
        if (startsWith (line, "preset"))
            return kvPresetFileText;
        return kvPresetFileUnknown;
    }
    return kvPresetFileUnknown;
}

KvResult readText (KvPresetStack& collected, LineReader& reader)
{
    std::string token;

    while (reader.next())
    {
        const char* p = reader.text();
        if (*p == ';')
            continue;

        while (*p == ' ' || *p == '\t')
            ++p;
        const char* wordEnd = p;
        while (*wordEnd != 0 && ! isSpace (*wordEnd))
            ++wordEnd;
        if (wordEnd == p)
            continue;

        std::string word (p, wordEnd);
        if (! equalsAsciiIgnoreCase (word.c_str(), "preset"))
        {
            if (word.size() > 64) // a binary file is one long "word"; the message stays readable
                word = word.substr (0, 64) + "...";
            return KvResult::error (formatString ("unknown command '%s', line %d", word.c_str(), reader.number()));
        }

        KvPreset preset;
        int numParams = 0;

        for (p = wordEnd;;)
        {
            while (isSpace (*p))
                ++p;
            if (*p == 0)
                break;

            const char* keyStart = p;
            while (*p != 0 && ! isSpace (*p))
                ++p;
            const std::string key (keyStart, p);

            while (isSpace (*p))
                ++p;
            if (*p != '=')
                return KvResult::error (formatString ("expected '=', line %d", reader.number()));
            ++p;
            while (isSpace (*p))
                ++p;

            std::string value;
            if (*p == '"')
            {
                const char* close = std::strchr (p + 1, '"');
                if (close == nullptr)
                    return KvResult::error (formatString ("unterminated string, line %d", reader.number()));
                value.assign (p + 1, close);
                p = close + 1;
            }
            else
            {
                const char* valueStart = p;
                while (*p != 0 && *p != ',' && *p != '\r' && *p != '\n')
                    ++p;
                value.assign (valueStart, p);
            }
            if (*p == ',')
                ++p;

            if (equalsAsciiIgnoreCase (key.c_str(), "name"))
                preset.name = value;
            else if (equalsAsciiIgnoreCase (key.c_str(), "plug"))
                preset.setPlugName (value);
            else if (equalsAsciiIgnoreCase (key.c_str(), "version"))
                preset.setVersion (parseInt (value.c_str()));
            else if (equalsAsciiIgnoreCase (key.c_str(), "numparam"))
                numParams = parseInt (value.c_str());
        }

        if (numParams > kvPresetBankMaxParams)
            return KvResult::error (formatString ("preset '%s' announces %d values, more than the limit of %d, line %d",
                                                  preset.name.c_str(), numParams, kvPresetBankMaxParams, reader.number()));

        if (numParams > 0)
        {
            preset.params.reserve ((size_t) numParams);

            while (preset.getNumParams() < numParams)
            {
                if (! reader.next())
                {
                    if (reader.failed())
                        return KvResult::error ("error reading preset file");
                    return KvResult::error (formatString ("unexpected EOF, line %d", reader.number()));
                }

                for (const char* q = reader.text(); preset.getNumParams() < numParams;)
                {
                    while (isSpace (*q))
                        ++q;
                    const char* end = scanNumber (q);
                    if (end == q)
                        break; // whatever follows on this line is no number: on to the next line
                    token.assign (q, end);
                    preset.params.push_back (toFloat (strtodC (token.c_str())));
                    q = end;
                }
            }
        }

        if (collected.size() >= (size_t) kvPresetBankMaxPresets)
            return tooManyPresets();
        collected.push_back (std::move (preset));
    }

    if (reader.failed())
        return KvResult::error ("error reading preset file");
    return KvResult::success();
}

/** The document tree takes some 64 bytes per element and 40 per attribute, however short they
    are in the file: a bank of empty elements would need sixteen times its size. A real bank
    spends about 40 bytes of text per element, so it stays far inside these counts. */
bool fitsElementBudget (const char* text, size_t size)
{
    constexpr size_t maxElements = 2000000;
    constexpr size_t maxAttributes = 2 * maxElements;
    size_t elements = 0, attributes = 0;
    for (size_t i = 0; i < size; ++i)
    {
        elements += text[i] == '<';
        attributes += text[i] == '=';
    }
    return elements <= maxElements && attributes <= maxAttributes;
}

KvResult readXml (KvPresetStack& collected, const char* path)
{
    const FilePtr file = openForReading (path);
    if (file == nullptr)
        return parseFailure (pugi::status_file_not_found);

    const long long size = fileSize (file.get());
    if (size < 0)
        return parseFailure (pugi::status_io_error);
    if (size > kvPresetBankMaxXmlBytes)
        return KvResult::error (formatString ("preset file too large: %lld bytes, at most %lld", size, kvPresetBankMaxXmlBytes));

    // Read into pugixml's own memory, which the document then parses in place and frees.
    void* contents = pugi::get_memory_allocation_function() ((size_t) size + 1);
    if (contents == nullptr)
        return parseFailure (pugi::status_out_of_memory);
    const size_t got = std::fread (contents, 1, (size_t) size, file.get());
    if (got < (size_t) size && std::ferror (file.get()))
    {
        pugi::get_memory_deallocation_function() (contents);
        return parseFailure (pugi::status_io_error);
    }

    if (! fitsElementBudget ((const char*) contents, got))
    {
        pugi::get_memory_deallocation_function() (contents);
        return KvResult::error ("preset file holds too many XML elements or attributes");
    }

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer_inplace_own (contents, got, pugi::parse_default, pugi::encoding_auto);
    if (! parsed)
        return KvResult::error (parsed.description());

    pugi::xml_node root;
    for (const pugi::xml_node& child : doc.children())
        if (child.type() == pugi::node_element && std::strcmp (child.name(), "presets") == 0)
        {
            root = child;
            break;
        }

    for (const pugi::xml_node& node : root.children ("preset"))
    {
        if (collected.size() >= (size_t) kvPresetBankMaxPresets)
            return tooManyPresets();

        KvResult problem;
        KvPreset preset = parsePresetXmlNode (node, &problem);
        preset.name = node.attribute ("name").value();
        if (problem.isFailed())
            return KvResult::error ("preset '" + preset.name + "': " + problem.message);
        collected.push_back (std::move (preset));
    }
    return KvResult::success();
}

/** Appends what a reader collected; only a complete read reaches the caller's records. */
KvResult appendOnSuccess (KvPresetStack& presets, KvPresetStack& collected, const KvResult& result)
{
    if (result.isOk())
        presets.insert (presets.end(), std::make_move_iterator (collected.begin()), std::make_move_iterator (collected.end()));
    return result;
}

constexpr const char* outOfMemory = "out of memory reading preset file";
} // namespace

//==============================================================================
bool sniffPresetFile (const char* path, int& kind)
{
    const FilePtr file = openForReading (path);
    if (file == nullptr)
        return false;

    try
    {
        LineReader reader (file.get());
        kind = sniffLines (reader);
        return ! reader.failed();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

KvResult readPresetFile (KvPresetStack& presets, const char* path)
{
    int kind = kvPresetFileUnknown;
    if (! sniffPresetFile (path, kind))
        return KvResult::error (formatString ("can't open file %s", path != nullptr ? path : ""));

    switch (kind)
    {
        case kvPresetFileXml: return readPresetBankXml (presets, path);
        case kvPresetFileText: return readPresetBankText (presets, path);
        default: return KvResult::error ("unknown input file format");
    }
}

KvResult readPresetBankXml (KvPresetStack& presets, const char* path)
{
    try
    {
        KvPresetStack collected;
        const KvResult result = readXml (collected, path);
        return appendOnSuccess (presets, collected, result);
    }
    catch (const std::bad_alloc&)
    {
        return KvResult::error (outOfMemory);
    }
}

KvPreset parsePresetXmlNode (const pugi::xml_node& node, KvResult* error)
{
    auto fail = [error] (std::string message)
    {
        if (error != nullptr && error->isOk())
            error->setError (message);
    };

    KvPreset preset;
    int pendingCount = -1;
    size_t numPairs = 0;

    for (const pugi::xml_node& child : node.children())
    {
        if (child.type() != pugi::node_element)
            continue;

        const char* name = child.name();
        const char* text = child.child_value();

        if (equalsAsciiIgnoreCase (name, "params"))
            continue;
        if (equalsAsciiIgnoreCase (name, "plugName"))
            preset.setPlugName (text);
        else if (equalsAsciiIgnoreCase (name, "info"))
            preset.setInfo (text);
        else if (equalsAsciiIgnoreCase (name, "numParam"))
            pendingCount = parseInt (text);
        else if (equalsAsciiIgnoreCase (name, "version"))
            preset.setVersion (parseInt (text));
        else if (++numPairs > (size_t) kvPresetBankMaxParams)
            fail (formatString ("more than %d information entries", kvPresetBankMaxParams));
        else
        {
            preset.infoKeys.emplace_back (name);
            preset.infoValues.emplace_back (text);
        }
    }

    for (const pugi::xml_node& param : node.child ("params").children ("param"))
    {
        const int index = param.attribute ("index").as_int();
        const float value = toFloat (strtodC (param.attribute ("value").value()));

        if (index < 0)
            continue;
        if (index >= kvPresetBankMaxParams)
        {
            fail (formatString ("parameter index %d is past the limit of %d values", index, kvPresetBankMaxParams));
            continue;
        }
        if ((size_t) index >= preset.params.size())
            preset.params.resize ((size_t) index + 1, 0.0f);
        preset.params[(size_t) index] = value;
    }

    if (pendingCount > kvPresetBankMaxParams)
        fail (formatString ("numParam %d is past the limit of %d values", pendingCount, kvPresetBankMaxParams));
    else if (pendingCount >= 0 && pendingCount != preset.getNumParams())
        preset.setNumParams (pendingCount);

    return preset;
}

KvResult readPresetBankText (KvPresetStack& presets, const char* path)
{
    const FilePtr file = openForReading (path);
    if (file == nullptr)
        return KvResult::error ("can't open preset file");

    try
    {
        LineReader reader (file.get());
        KvPresetStack collected;
        const KvResult result = readText (collected, reader);
        return appendOnSuccess (presets, collected, result);
    }
    catch (const std::bad_alloc&)
    {
        return KvResult::error (outOfMemory);
    }
}

KvResult writePresetBankXml (const KvPresetStack& presets, const char* path)
{
    const KvResult failure = KvResult::error ("error writing XML file");
    if (path == nullptr || path[0] == 0)
        return failure;

    try
    {
        pugi::xml_document doc;
        if (! buildDocument (doc, presets))
            return failure;

        if (std::strcmp (path, "stdout") == 0)
        {
            pugi::xml_writer_file out (stdout);
            doc.save (out, "\t", pugi::format_default, pugi::encoding_utf8);
            std::fflush (stdout);
            return KvResult::success();
        }

#if defined(_WIN32)
        const std::string target (path);
#else
        const std::string target = resolveTarget (path);
#endif
        // A bank the user made read-only stays as it is.
        if (isReadOnlyFile (target))
            return failure;

        // The old bank is replaced only by a complete new one: a full disk or a crash half-way
        // leaves the temporary file to be removed, never half a bank.
        std::string tempPath;
        FilePtr file = createTempBeside (target, tempPath);
        if (file == nullptr)
            return failure;

        pugi::xml_writer_file out (file.get());
        doc.save (out, "\t", pugi::format_default, pugi::encoding_utf8);

        if (finishFile (std::move (file)) && replaceFile (tempPath, target))
            return KvResult::success();

        std::remove (tempPath.c_str());
        return failure;
    }
    catch (const std::bad_alloc&)
    {
        return failure;
    }
}

//==============================================================================
// Merging a bank another writer changed

bool isSamePresetRecord (const KvPreset& a, const KvPreset& b)
{
    return a.name == b.name && a.info == b.info && a.getPlugName() == b.getPlugName()
           && a.getVersion() == b.getVersion() && a == b;
}

namespace
{
const KvPreset* findByName (const KvPresetStack& presets, const std::string& name)
{
    for (const auto& p : presets)
        if (p.name == name)
            return &p;
    return nullptr;
}
} // namespace

KvPresetStack mergeUserPresets (const KvPresetStack& base, const KvPresetStack& ours, const KvPresetStack& theirs)
{
    KvPresetStack merged;
    merged.reserve (ours.size() + theirs.size());
    for (const auto& mine : ours)
    {
        const KvPreset* before = findByName (base, mine.name);
        const KvPreset* now = findByName (theirs, mine.name);
        const bool theyChanged =
            before == nullptr ? now != nullptr : (now == nullptr || ! isSamePresetRecord (*before, *now));
        const bool weChanged = before == nullptr || ! isSamePresetRecord (*before, mine);
        if (! theyChanged || weChanged)
            merged.push_back (mine);
        else if (now != nullptr)
            merged.push_back (*now); // they changed it, we did not
        // else: they removed it and we did not change it
    }
    for (const auto& added : theirs)
        if (findByName (base, added.name) == nullptr && findByName (ours, added.name) == nullptr
            && findByName (merged, added.name) == nullptr)
            merged.push_back (added);
    return merged;
}
