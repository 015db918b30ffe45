#pragma once
// The few visible texts that are the same in both languages and that the windows hold
// themselves rather than look up by number; extracted word for word with the interface tables.

namespace Ostrel::Localization {

// The product title: window caption, log banner and splash.
inline constexpr char16_t kProductTitle[] = u"Varnix Ostrel";
// Opens the build line of the log; the build date follows without a space.
inline constexpr char16_t kBuildTimeLabel[] = u"Build Time:";
// Opens the splash window's build line; a space and the build date follow.
inline constexpr char16_t kSplashBuildLabel[] = u"Build.";
// The splash window's subtitle.
inline constexpr char16_t kSubtitle[] = u"Realtime 2D to 2.5D Modeling tool.";
// File dialog filters: description and pattern of project files ...
inline constexpr char16_t kProjectFilterName[] = u"Varnix Ostrel Project (*.ostprj)";
inline constexpr char16_t kProjectFilterPattern[] = u"*.ostprj";
// ... of AVI movies ...
inline constexpr char16_t kMovieFilterName[] = u"AVI (*.avi)";
inline constexpr char16_t kMovieFilterPattern[] = u"*.avi";
// ... and of Wavefront models.
inline constexpr char16_t kModelFilterName[] = u"Wavefront OBJ (*.obj)";
inline constexpr char16_t kModelFilterPattern[] = u"*.obj";
// The pattern that follows text 93 in the image pickers' filter.
inline constexpr char16_t kImageFilterPattern[] = u"*.png; *.tga; *.jpg; *.bmp";
// The property list's transform popup: the same in both languages.
inline constexpr char16_t kTransformMenuItem[] = u"トランスフォーム";
inline constexpr char16_t kTransform2DItem[] = u"2D";
inline constexpr char16_t kTransform3DItem[] = u"3D";
// Between the tutorial's page number and page count ("1/10").
inline constexpr char16_t kPageLabelSeparator[] = u"/";
// Small action buttons: pick a file ...
inline constexpr char16_t kPickButtonCaption[] = u"…";
// ... and clear it.
inline constexpr char16_t kClearButtonCaption[] = u"×";
// The captions of the anchor point buttons, row by row (the centre one marks the middle).
inline constexpr const char16_t* kAnchorButtonCaptions[9] = {
    u"□", u"↑", u"□", u"←", u"■", u"→", u"□", u"↓", u"□",
};

} // namespace Ostrel::Localization
