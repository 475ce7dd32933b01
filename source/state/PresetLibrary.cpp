// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/PresetLibrary.h"

#include "state/FactoryPresets.h"
#include "state/ParameterTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hesko::presets
{

// Each PARAM child pairs the ID at host index i with values[i]; only the order the children are
// appended in is changed, sorted by ID string, so host order never reaches the file. For example,
// IDs "output" then "boost" in host order are written "boost" first.
void writeSetting(juce::ValueTree& node, const PlainParameterValues& values)
{
    namespace ids = parameter_ids;
    // The sort works on host indices rather than on the IDs themselves, so that after sorting each
    // index still picks both its ID and its value.
    std::array<std::size_t, ids::all.size()> order{};
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [](std::size_t a, std::size_t b)
              { return juce::String(ids::all[a]) < juce::String(ids::all[b]); });
    for (const auto i : order)
    {
        juce::ValueTree parameter("PARAM");
        parameter.setProperty("id", juce::String(ids::all[i]), nullptr);
        parameter.setProperty("value", values[i], nullptr);
        node.appendChild(parameter, nullptr);
    }
}

// Each value is found by its child's id property, not by the child's position, so the sorted order
// writeSetting uses does not have to match host order here.
PlainParameterValues readSetting(const juce::ValueTree& node)
{
    // Built once and reused by every call.
    static const juce::Identifier idKey("id"), valueKey("value");
    PlainParameterValues values{};
    for (std::size_t i = 0; i < parameter_ids::all.size(); ++i)
        values[i] = static_cast<float>(
            node.getChildWithProperty(idKey, juce::String(parameter_ids::all[i])).getProperty(valueKey));
    return values;
}

// The ranges are passed to readDocument by load(), which checks each preset file against them.
PresetLibrary::PresetLibrary(juce::File presetFolder, std::vector<state::ParameterRange> ranges,
                             std::size_t most)
    : folder(std::move(presetFolder)), parameters(std::move(ranges)), mostFiles(most)
{
}

juce::File PresetLibrary::userDataFolder()
{
    // The variable is used only when it is set and not empty; an empty value falls through to the
    // platform folder.
    if (const char* overridden = std::getenv("AMBERSLOPE_DATA_DIR");
        overridden != nullptr && *overridden != 0)
        return juce::File(juce::String::fromUTF8(overridden));
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Hesko")
        .getChildFile("Amberslope");
}

juce::File PresetLibrary::presetFolder(const juce::File& dataFolder)
{
    return dataFolder.getChildFile("Presets");
}

namespace
{
// Characters some file systems refuse in a file name, and the escape itself, as %XX.
const juce::String escaped("%/\\:*?\"<>|");

// Each character in `escaped` becomes "%" and its code in uppercase hex. For example, "Kick: big"
// becomes "Kick%3A big" and "A/B" becomes "A%2FB". All of these characters lie between 0x20 and
// 0xFF, so their code always takes two digits, which nameOf needs. "%" is escaped too ("%25"), so
// a literal "%41" typed into a name is stored as "%2541" and comes back unchanged.
juce::String fileNameOf(const juce::String& name)
{
    juce::String result;
    for (auto c = name.getCharPointer(); !c.isEmpty(); ++c)
        result << (escaped.containsChar(*c)
                       ? "%" + juce::String::toHexString(static_cast<int>(*c)).toUpperCase()
                       : juce::String::charToString(*c));
    return result;
}

// Reads `file` only if it is a regular file no larger than `largest` bytes; opened without blocking, so
// a pipe or a device in the folder cannot hold the message thread. Empty when read, else why not.
juce::String readRegularFile(const juce::File& file, std::size_t largest, juce::MemoryBlock& bytes)
{
#if JUCE_WINDOWS
    // This branch only checks existence and size before loading, with no regular-file test.
    if (!file.existsAsFile())
        return "cannot be read";
    if (file.getSize() > static_cast<juce::int64>(largest))
        return "larger than " + juce::String(static_cast<juce::int64>(largest >> 20)) + " MB";
    return file.loadFileAsData(bytes) ? juce::String() : juce::String("cannot be read");
#else
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO. O_CLOEXEC keeps
    // the descriptor out of any child process.
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return "cannot be read";
    struct stat status
    {
    };
    juce::String problem;
    // The checks run on the opened descriptor, not on the path, so they describe the very file
    // that is then read.
    if (::fstat(descriptor, &status) != 0)
        problem = "cannot be read";
    else if (!S_ISREG(status.st_mode))
        problem = "not a regular file";
    else if (static_cast<std::uint64_t>(status.st_size) > largest)
        problem = "larger than " + juce::String(static_cast<juce::int64>(largest >> 20)) + " MB";
    else
    {
        // The buffer is sized from fstat. The loop repeats because read() may return fewer bytes
        // than asked; an error, or an early end (the file shrank), stops it.
        bytes.setSize(static_cast<std::size_t>(status.st_size));
        std::size_t got = 0;
        while (got < bytes.getSize())
        {
            const auto n =
                ::read(descriptor, static_cast<char*>(bytes.getData()) + got, bytes.getSize() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // Any shortfall counts as unreadable rather than passing on a truncated document.
        if (got != bytes.getSize())
            problem = "cannot be read";
    }
    ::close(descriptor);
    // Empty means success; the descriptor has been closed on every path once open() succeeded.
    return problem;
#endif
}

// One file under two names: the same path, or (on a disk that ignores case) the same file on disk.
bool sameFile(const juce::File& a, const juce::File& b)
{
    // Paths are compared first. The identifier test runs only when both files exist, so a target
    // that is not yet written never matches.
    return a.getFullPathName() == b.getFullPathName() ||
           (a.existsAsFile() && b.existsAsFile() && a.getFileIdentifier() == b.getFileIdentifier());
}

// This reverses fileNameOf: "%" followed by two hex digits (either case) becomes that character,
// and a "%" without them is kept as it is. For example, "Kick%3A big" becomes "Kick: big".
juce::String nameOf(const juce::String& fileName)
{
    juce::String result;
    for (int i = 0; i < fileName.length(); ++i)
    {
        // substring clamps at the end of the string, so near the end `hex` is shorter than two
        // characters and the test fails.
        const auto hex = fileName.substring(i + 1, i + 3);
        if (fileName[i] == '%' && hex.length() == 2 && hex.containsOnly("0123456789ABCDEFabcdef"))
        {
            result << juce::String::charToString(static_cast<juce::juce_wchar>(hex.getHexValue32()));
            // The loop's own ++i then moves past the second digit.
            i += 2;
        }
        else
        {
            result << juce::String::charToString(fileName[i]);
        }
    }
    return result;
}
} // namespace

juce::Result PresetLibrary::checkName(const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return juce::Result::fail("A preset needs a name.");
    // The limit counts characters after trimming; the byte limit below is checked separately.
    if (static_cast<std::size_t>(trimmed.length()) > state::maximumPresetNameLength)
        return juce::Result::fail("A preset name has at most " +
                                  juce::String(state::maximumPresetNameLength) + " characters.");
    bool control = false;
    for (auto c = trimmed.getCharPointer(); !c.isEmpty(); ++c)
        control = control || *c < 0x20 || *c == 0x7f;
    if (control || trimmed.startsWithChar('.'))
        return juce::Result::fail("A preset name cannot start with a dot or hold control characters.");
    // Bytes of the escaped name plus ".xml". Each escaped character costs three bytes, and
    // non-ASCII letters cost two or more. For example, 233 plain ASCII characters take 237 bytes
    // and pass, while 234 take 238 and fail.
    const auto bytes = static_cast<int>(fileNameOf(trimmed).getNumBytesAsUTF8() + std::strlen(fileSuffix));
    if (bytes > largestFileNameBytes)
        return juce::Result::fail(
            "\"" + trimmed + "\" is too long for a file name: it takes " + juce::String(bytes) +
            " bytes and at most " + juce::String(largestFileNameBytes) +
            " fit (characters such as / : * ? and accented letters take more than one).");
    if (trimmed.equalsIgnoreCase("Default"))
        return juce::Result::fail("\"Default\" is a factory preset's name; choose another.");
    // Factory names are compared in any case, so "default" and "DEFAULT" are refused as well.
    for (const auto& preset : factoryPresets())
        if (trimmed.equalsIgnoreCase(preset.name))
            return juce::Result::fail("\"" + juce::String(preset.name) +
                                      "\" is a factory preset's name; choose another.");
    return juce::Result::ok();
}

juce::File PresetLibrary::fileFor(const juce::String& name) const
{
    const auto trimmed = name.trim();
    // The longest leading path of sub-folders the list would show (each a real folder, not hidden,
    // within the depth listed) that leaves a name the list would show there (not empty, no leading
    // dot): the rest is the preset's name there.
    auto here = folder;
    int taken = 0, depth = 0;
    // `slash > taken` stops at an empty part (a leading "/" or "//"). The depth bound matches the
    // depth list() descends to. For example, "Drums/Kick A" with a Drums folder gives
    // Presets/Drums/Kick A.xml; without one it gives Presets/Drums%2FKick A.xml.
    for (int slash = trimmed.indexOfChar('/'); slash > taken && depth < deepestFolder;
         slash = trimmed.indexOfChar(slash + 1, '/'))
    {
        const auto part = trimmed.substring(taken, slash);
        const auto rest = trimmed.substring(slash + 1);
        const auto sub = here.getChildFile(part);
        // The last test refuses a part that does not resolve to a direct child of `here`.
        if (part.startsWithChar('.') || rest.isEmpty() || rest.startsWithChar('.') || !sub.isDirectory() ||
            sub.isSymbolicLink() || sub.getParentDirectory() != here)
            break;
        here = sub;
        taken = slash + 1;
        ++depth;
    }
    // Whatever "/" remains in the rest is escaped by fileNameOf and stays part of the name.
    return here.getChildFile(fileNameOf(trimmed.substring(taken)) + fileSuffix);
}

std::optional<PresetLibrary::Entry> PresetLibrary::find(const juce::String& name) const
{
    // Each call lists, and so reads, every preset file.
    for (auto& entry : list())
        if (entry.name.equalsIgnoreCase(name.trim()))
            return entry;
    return std::nullopt;
}

// Unlike find(), the name is neither trimmed nor compared without case.
std::optional<PresetLibrary::Entry> PresetLibrary::named(const juce::String& name) const
{
    for (auto& entry : list())
        if (entry.name == name)
            return entry;
    return std::nullopt;
}

juce::String PresetLibrary::listedName(const juce::File& file) const
{
    auto name = nameOf(file.getFileNameWithoutExtension());
    // Folder names are prepended as they are, without decoding, as list() does. For example,
    // Presets/Drums/Kick%3A big.xml gives "Drums/Kick: big".
    for (auto parent = file.getParentDirectory(); parent.isAChildOf(folder);
         parent = parent.getParentDirectory())
        name = parent.getFileName() + "/" + name;
    return name;
}

std::vector<PresetLibrary::Entry> PresetLibrary::list(bool* cut) const
{
    std::vector<Entry> entries;
    bool leftOut = false;
    // Breadth first, each folder with the path that leads to it.
    std::vector<std::pair<juce::File, juce::StringArray>> folders{{folder, {}}};
    // `folders` grows while it is walked by index, which makes it a queue. Once the file cap is
    // hit, no further folder is visited.
    for (std::size_t next = 0; next < folders.size() && !leftOut; ++next)
    {
        // The pair is copied, so emplace_back below can reallocate the vector without leaving
        // `here` or `path` dangling.
        const auto [here, path] = folders[next];
        for (const auto& file :
             here.findChildFiles(juce::File::findFiles, false, juce::String("*") + fileSuffix))
        {
            // The cap is checked before each file is added, so exactly mostFiles entries are kept
            // when files are left out.
            if (entries.size() >= mostFiles)
            {
                leftOut = true;
                break;
            }
            Entry entry;
            entry.folders = path;
            entry.name = nameOf(file.getFileNameWithoutExtension());
            if (!path.isEmpty())
                entry.name = path.joinIntoString("/") + "/" + entry.name;
            entry.file = file;
            // Every file is loaded so that unreadable ones are still listed, with their problem.
            const auto loaded = load(file);
            entry.readable = loaded.values.has_value();
            entry.problem = loaded.problem;
            entries.push_back(std::move(entry));
        }
        // A folder already four levels down is not searched for sub-folders.
        if (path.size() >= deepestFolder)
            continue;
        for (const auto& sub : here.findChildFiles(juce::File::findDirectories, false))
            if (!sub.isSymbolicLink() && !sub.getFileName().startsWithChar('.'))
            {
                auto subPath = path;
                subPath.add(sub.getFileName());
                folders.emplace_back(sub, subPath);
            }
    }
    // Natural order puts "Kick 2" before "Kick 10".
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name.compareNatural(b.name) < 0; });
    if (cut != nullptr)
        *cut = leftOut;
    return entries;
}

PresetLibrary::Loaded PresetLibrary::load(const juce::File& file) const
{
    Loaded loaded;
    juce::MemoryBlock bytes;
    if (const auto problem = readRegularFile(file, state::largestDocumentBytes, bytes); problem.isNotEmpty())
    {
        loaded.problem = problem;
        return loaded;
    }
    // readDocument checks the bytes against the parameter ranges. Without a tree, only a
    // newer-version refusal gets its own message.
    const auto reading = state::readDocument(bytes.getData(), bytes.getSize(), parameters);
    if (!reading.tree)
    {
        loaded.problem = reading.refusal == state::Refusal::newerVersion
                             ? "saved by a newer version"
                             : "not an Amberslope preset, or damaged";
        return loaded;
    }
    loaded.values = readSetting(*reading.tree);
    return loaded;
}

juce::Result PresetLibrary::save(const juce::String& name, const PlainParameterValues& values,
                                 Existing existing) const
{
    if (const auto valid = checkName(name); valid.failed())
        return valid;
    const auto failure = [&](const juce::String& why)
    { return juce::Result::fail("Could not save \"" + name.trim() + "\": " + why); };
    // An existing preset matching in any case; its file decides the target when it lies in a
    // sub-folder.
    const auto other = find(name);
    // A preset in a sub-folder is saved over where it lies.
    const auto target = other && !other->folders.isEmpty() ? other->file : fileFor(name);
    // The name in the message is the existing preset's, in its own case.
    if (other && existing == Existing::keep)
        return juce::Result::fail("A preset called \"" + other->name + "\" exists already.");
    // A file of that name the list left out (a folder past its bound) is never written over unasked.
    if (!other && existing == Existing::keep && target.exists())
        return juce::Result::fail("A preset called \"" + name.trim() + "\" exists already.");
    // Only the top folder is created; a sub-folder target was found through list(), so its folder
    // exists.
    if (const auto created = folder.createDirectory(); created.failed())
        return failure("the folder " + folder.getFullPathName() + " cannot be created (" +
                       created.getErrorMessage() + ").");

    juce::ValueTree tree(state::rootType);
    tree.setProperty("stateVersion", state::currentStateVersion, nullptr);
    writeSetting(tree, values);
    const auto xml = tree.createXml();
    juce::XmlElement::TextFormat format;
    // A fixed "\n" makes the saved text the same on every platform.
    format.newLineChars = "\n";
    const auto text = xml->toString(format);

    // Written beside the target and moved over it, so a failure leaves any earlier file whole.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (out.failedToOpen())
            return failure("the folder " + folder.getFullPathName() + " cannot be written to.");
        // The flush comes before the status check so that a buffered write failure is caught while
        // the stream is open.
        if (!out.writeText(text, false, false, nullptr) || (out.flush(), out.getStatus().failed()))
            return failure("writing to " + folder.getFullPathName() + " failed (is the disk full?).");
    }
    // Checked after the stream's scope has closed the file; a size short of the text's UTF-8
    // length means a partial write.
    if (temporary.getFile().getSize() != static_cast<juce::int64>(text.getNumBytesAsUTF8()))
        return failure("writing to " + folder.getFullPathName() + " failed (is the disk full?).");
    if (!temporary.overwriteTargetFileWithTemporary())
        return failure("the file " + target.getFullPathName() + " cannot be replaced.");
    // The same name in another case is the preset replaced (on a case-insensitive disk it is this file).
    if (other && other->file.existsAsFile() && !sameFile(other->file, target))
        other->file.deleteFile();
    return juce::Result::ok();
}

juce::Result PresetLibrary::rename(const Entry& entry, const juce::String& newName, Existing existing) const
{
    if (const auto valid = checkName(newName); valid.failed())
        return valid;
    const auto target = fileFor(newName);
    // Renaming to the path the file already has changes nothing.
    if (target.getFullPathName() == entry.file.getFullPathName())
        return juce::Result::ok();
    // Another preset of that name in any case (not this one under another case) is replaced only
    // when the user said so.
    std::optional<Entry> other;
    // The entry's own file is excluded, so "kick" to "Kick" on a disk that ignores case is not
    // taken for a clash.
    for (auto& listed : list())
        if (listed.name.equalsIgnoreCase(newName.trim()) && !sameFile(listed.file, entry.file))
            other = listed;
    const bool otherIsAnother = other.has_value();
    if (otherIsAnother && existing == Existing::keep)
        return juce::Result::fail("A preset called \"" + other->name + "\" exists already.");
    // Nor a file the list left out.
    if (!otherIsAnother && target.exists() && !sameFile(target, entry.file))
        return juce::Result::fail("A preset called \"" + newName.trim() + "\" exists already.");
    const auto cannot = juce::Result::fail("Could not rename \"" + entry.name + "\": the folder " +
                                           folder.getFullPathName() + " cannot be written to.");
    // With no other preset to replace, a single move does the whole rename.
    if (!otherIsAnother)
        return entry.file.moveFileTo(target) ? juce::Result::ok() : cannot;
    // Out of the way first under a name of its own, so that a failure leaves both presets.
    const auto aside = folder.getNonexistentChildFile(".rename", fileSuffix, false);
    // The entry is moved aside first. If deleting the other preset or the final move fails, the
    // entry is moved back from `aside` to its first path.
    if (!entry.file.moveFileTo(aside))
        return cannot;
    if (!other->file.deleteFile() || !aside.moveFileTo(target))
    {
        aside.moveFileTo(entry.file);
        return cannot;
    }
    return juce::Result::ok();
}

juce::Result PresetLibrary::remove(const Entry& entry) const
{
    // A file already gone gets its own message rather than a delete failure.
    if (!entry.file.existsAsFile())
        return juce::Result::fail("\"" + entry.name + "\" is gone already.");
    if (!entry.file.deleteFile())
        return juce::Result::fail("Could not delete \"" + entry.name + "\": the folder " +
                                  folder.getFullPathName() + " cannot be written to.");
    return juce::Result::ok();
}

} // namespace hesko::presets
