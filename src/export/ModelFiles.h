#pragma once
// The three writers of a model export, shared by the export driver only: the OBJ model, the
// MTL material file and the texture files. Each writes through its own save and hands it,
// finished, to the export's set of files (SaveFileSet.h), which puts them all in place at the
// end or none: a writer that fails fails the set, and reports false.
#include "base/ConstString.h"
#include "base/SaveFileSet.h"
#include "base/String.h"
#include "export/ModelExporter.h"

namespace Ostrel::Projects::ModelFiles {

// The names an export derives from its output path.
struct OutputNames {
    Qel::String<char16_t> modelPath;   // the absolute .obj path
    Qel::String<char16_t> directory;   // its folder, separator included
    Qel::String<char16_t> stem;        // the file name without its extension
    // The textures' folder below directory: the stem, or empty (the textures beside the model)
    // when the stem is empty, "." or "..", which would name the output folder or its parent.
    Qel::String<char16_t> textureFolder;
    Qel::String<char16_t> materialPath; // directory + stem + ".mtl"
};

// Control characters (below U+0020, and U+007F) become '_': names end up on lines of text
// files and in file names.
void ReplaceControlCharacters(Qel::String<char16_t>& text);
bool HasControlCharacter(Qel::ConstString<char16_t> text);

// Names and references are written in UTF-8, or in the "ANSI" code page without isEnableUTF8
// (UTF-8 here too). False when the text could not be converted or appended, which with these
// code pages means memory ran out: the file is then not written, rather than written with the
// name missing from its line.
bool AppendName(Qel::String<char>& out, Qel::ConstString<char16_t> name, const ModelParam& settings);

// The steps of an export before its writers, in Export's order; each true when it did all it
// had to. Tests run them one by one to make one step's allocations fail.
// The output path made absolute and split into its parts; false for a path the export refuses
// (empty, ending in a separator, holding a backslash or a control character, or in a folder
// that does not exist).
bool DeriveOutputNames(Qel::ConstString<char16_t> outputPath, OutputNames& names);
// Every material's unique name and texture paths, every group's unique name.
bool NameRecords(Project::ModelExporter& exporter, const OutputNames& names);
// The attach mode the settings ask for (TextureAtlas.h).
bool AttachRecords(Project::ModelExporter& exporter, const ModelParam& settings, const OutputNames& names);
// Enlarges every material texture to the power-of-two (modelTextureAlign 1) or square
// power-of-two (2) size that holds it, the image at the top-left, its last column and row
// repeated once and the rest transparent black. False when some enlarged bitmap could not be
// had; that texture stays as it was.
bool AlignTextures(Project::ModelExporter& exporter, const ModelParam& settings);

// True when every corner the model file would name, counted from 1 across all groups, fits in
// 32 bits; a model with more is refused whole rather than written with wrong numbers. The
// export asks once, before any file; the model file's writer then only drops a corner past
// the range, never writes it.
bool CornersFitTheFile(const Project::ModelExporter& exporter);
// The model file, written in pieces of a few megabytes whatever the model's size, and handed
// to files. Dropped (the set failed) when a corner does not fit, when a write fails, or when
// the program ends during abandonable work.
bool WriteModelFile(const Project::ModelExporter& exporter, const ModelParam& settings, const OutputNames& names,
                    Qel::SaveFileSet& files);
// Test hook: the model file's piece size in bytes; 0 restores the usual few megabytes.
void SetModelPieceBytesForTesting(uint32_t bytes);
// Test hook: called on the writing thread after each piece has gone to the file, with the
// number of pieces written so far and the bytes of that piece; null removes it.
using ModelPieceWatch = void (*)(uint32_t piecesWritten, uint32_t pieceBytes);
void WatchModelPiecesForTesting(ModelPieceWatch watch);
// Test hook: called on the export's thread as each of its later steps begins: the attach, each
// texture once its temporary is open, the material file once all its entries and textures are
// in (the model file's pieces have their own watch above). Null removes it.
enum class ExportStep : uint32_t { kAttach, kTexture, kMaterialFile };
using ExportStepWatch = void (*)(ExportStep step);
void WatchExportStepsForTesting(ExportStepWatch watch);
// The steps tell the watch through this; nothing when none is set.
void NoteExportStep(ExportStep step);
// The textures' folders first (made through files, so one made here goes again when the
// export does not finish), then the material file with, after each entry, that material's
// texture; each file handed to files, the textures before the material file that names them.
// Stops at the first failure: a texture folder whose name a file holds fails before any file
// is opened, noting that file's path (FailureCause.h); a texture that cannot be written notes
// its own path.
bool WriteMaterialFile(const Project::ModelExporter& exporter, const ModelParam& settings, const OutputNames& names,
                       Qel::SaveFileSet& files);
// One texture file at the material's textureAbsolutePath, its folder made when missing, handed
// to files.
bool WriteTextureFile(const Project::ModelExporter::Material& material, const ModelParam& settings,
                      Qel::SaveFileSet& files);

} // namespace Ostrel::Projects::ModelFiles
