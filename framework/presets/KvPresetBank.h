#pragma once
// Preset bank files: the XML bank that holds a product's user presets, and the plain text
// banks of older product versions, which are only ever read.
//
// XML bank:
//     <?xml version="1.0"?>
//     <presets>
//         <preset name="Warm">
//             <version>710</version> <info>..</info> <plugName>Ostavel 7</plugName>
//             <numParam>2</numParam>
//             <params><param index="0" value="0.5"/>..</params>
//             <Key>value</Key>..
//         </preset>..
//     </presets>
//
// Text bank: ';' comment lines, and per preset a header line followed by its values:
//     preset name = "Hot Mix", plug = Ostavel 5, version = 500, numparam = 3
//     0.5 -1e2
//     3

#include "KvPreset.h"
#include "KvResult.h"

namespace pugi
{
class xml_node;
}

/** A record read from a bank never holds more values than this; a file asking for more is
    refused, so that a bad index cannot make the reader allocate gigabytes. */
static constexpr int kvPresetBankMaxParams = 4096;

/** A bank file never yields more records than this (bounds the memory a file can claim). */
static constexpr int kvPresetBankMaxPresets = 100000;

/** The XML reader holds the whole document in memory; larger files are refused. */
static constexpr long long kvPresetBankMaxXmlBytes = 64ll * 1024 * 1024;

/** Kinds reported by sniffPresetFile. */
enum KvPresetFileKind : int
{
    kvPresetFileUnknown = 0,
    kvPresetFileXml = 1,
    kvPresetFileText = 2
};

/** False when the file cannot be opened; otherwise true with the kind of its first line that is
    neither empty nor a ';' comment: "<?xml" starts an XML bank, "preset" (lower case) a text
    bank, anything else (or no such line) is unknown. */
bool sniffPresetFile (const char* path, int& kind);

/** Recognises the kind and reads the file with the matching reader. */
KvResult readPresetFile (KvPresetStack& presets, const char* path);

/** Appends the "preset" children of the document's "presets" element. A document without that
    element reads as success with nothing appended. */
KvResult readPresetBankXml (KvPresetStack& presets, const char* path);

/** One "preset" element as a record; the "name" attribute is left to the caller. Never fails:
    missing parts leave defaults, bad numbers read as 0. When error is given, it is set failed
    when the element asks for more than kvPresetBankMaxParams values (those are left out). */
KvPreset parsePresetXmlNode (const pugi::xml_node& node, KvResult* error = nullptr);

/** Appends the presets of a text bank. */
KvResult readPresetBankText (KvPresetStack& presets, const char* path);

/** Writes the bank as a whole: into a temporary file beside it, which replaces the old file only
    once it is complete on disk. The path "stdout" writes to the standard output instead. */
KvResult writePresetBankXml (const KvPresetStack& presets, const char* path);

// Every reader appends to presets only on success; a failed read leaves it as it was.

/** Several instances of a product share one user bank and each rewrites it whole. Before one
    writes, it takes in what another wrote since it last read or wrote the bank itself: base is
    a list's presets as the bank held them then, ours the list now, theirs the list as the bank
    holds it now. Presets are matched by name (the first of a name counts). The result is ours
    with the other writer's changes: a preset it added or changed joins ours or replaces ours
    unless ours changed that preset too (ours wins: this write is the later one), and a preset
    it removed leaves ours unless ours changed it. Ours keeps its order; added ones follow in
    their order. */
KvPresetStack mergeUserPresets (const KvPresetStack& base, const KvPresetStack& ours, const KvPresetStack& theirs);

/** Equal in every part a bank file holds (name, version, info, plug-in name, values and
    information pairs); KvPreset's operator== compares only values and pairs. */
bool isSamePresetRecord (const KvPreset& a, const KvPreset& b);
