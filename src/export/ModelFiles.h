#pragma once
// The three writers of a model export, shared by the export driver only: the OBJ model, the
// MTL material file and the texture files. Each writes through the safe save, so a file that
// cannot be written whole keeps its previous contents, and each reports whether it succeeded.
#include "base/ConstString.h"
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
// 32 bits; a model with more is refused whole rather than written with wrong numbers.
bool CornersFitTheFile(const Project::ModelExporter& exporter);
// The model file, written in pieces of a few megabytes whatever the model's size. Abandoned
// (the temporary removed, the previous file kept) when its corners do not fit, when a write
// fails, or when the program ends during abandonable work.
bool WriteModelFile(const Project::ModelExporter& exporter, const ModelParam& settings, const OutputNames& names);
// Test hook: the model file's piece size in bytes; 0 restores the usual few megabytes.
void SetModelPieceBytesForTesting(uint32_t bytes);
// Test hook: called on the writing thread after each piece has gone to the file, with the
// number of pieces written so far and the bytes of that piece; null removes it.
using ModelPieceWatch = void (*)(uint32_t piecesWritten, uint32_t pieceBytes);
void WatchModelPiecesForTesting(ModelPieceWatch watch);
// The material file, and after each entry that material's texture. Every entry is written
// even when its texture cannot be. madeTextureFolder (when given) is set when a texture's
// folder was made on the way.
bool WriteMaterialFile(const Project::ModelExporter& exporter, const ModelParam& settings, const OutputNames& names,
                       bool* madeTextureFolder = nullptr);
// One texture file at the material's textureAbsolutePath, its folder made when missing (and
// then madeFolder, when given, set).
bool WriteTextureFile(const Project::ModelExporter::Material& material, const ModelParam& settings,
                      bool* madeFolder = nullptr);
// Removes the textures' folder (names.textureFolder in names.directory) when it is empty;
// an export that made it calls this when it gives up or fails.
void RemoveTextureFolderIfEmpty(const OutputNames& names);

} // namespace Ostrel::Projects::ModelFiles
