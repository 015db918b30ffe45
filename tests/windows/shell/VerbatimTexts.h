#pragma once
// The interface texts that must appear exactly as published, as UTF-8 rows ("\n" a line break),
// extracted by a script separately from the program's UTF-16 tables. The lookups are checked
// against these rows, id by id; a null text is one worded by us rather than fixed.
#include <vector>

namespace TestData {

struct TextRow {
    int id;
    const char* english; // null: not given literally (our own wording)
    const char* japanese;
};

inline const std::vector<TextRow> kUiTexts = {
    {0, "File", "ファイル"},
    {1, "Window", "ウィンドウ"},
    {2, "Open", "開く"},
    {3, "Save", "保存"},
    {4, "Save as", "別名で保存"},
    {5, "Export", "出力"},
    {6, "Project setting", "プロジェクト設定"},
    {7, "Export setting", "出力設定"},
    {8, "Toolbox", "ツールボックス"},
    {9, "Timeline", "タイムライン"},
    {10, "No composite", "コンポジットなし"},
    {11, "Project", "プロジェクト"},
    {12, "Basic", "基本情報"},
    {13, "Explorer", "エクスプローラ"},
    {14, "Footage", "フッテージ"},
    {15, "Layer", "レイヤー"},
    {16, "Progress", "処理経過"},
    {17, "Now processing.", "処理中です。"},
    {18, "Please wait.", "しばらくお待ちください。"},
    {19, "Depth map", "深度マップ"},
    {20, "Unprojection plane", "逆投影面"},
    {21, "Cut", "Cut"},
    {22, "Copy", "Copy"},
    {23, "Paste", "Paste"},
    {24, "Player", "プレイヤー"},
    {25, "Rw", "Rw"},
    {26, "Play", "Play"},
    {27, "Fw", "Fw"},
    {28, "Renderer", "レンダラー"},
    {29, "Z test", "Ｚテスト"},
    {30, "Tool", "操作"},
    {31, "Size", "サイズ"},
    {32, "Power", "強さ"},
    {33, "Value", "設定値"},
    {34, "Fix pow 2", "二乗数に固定"},
    {35, "Fix doubled", "倍数に固定"},
    {36, "Projection", "投影(Projection)"},
    {37, "Screen size", "画面サイズ"},
    {38, "FOV", "FOV"},
    {39, "Measure screen size", "サイズ測定"},
    {40, "Banishing distance", "焦点距離"},
    {41, "Banishing point", "焦点"},
    {42, "Export information", "出力情報"},
    {43, "Position", "位置"},
    {44, "Translation", "移動"},
    {45, "Time", "時間"},
    {46, "Easing", "Easing"},
    {47, "Gaze", "Gaze"},
    {48, "Pingpong", "往復移動"},
    {49, "x2 Sampling", "倍サンプリング"},
    {50, "Start exporting", "出力開始"},
    {51, "Template", "テンプレート"},
    {52, "Format", "フォーマット"},
    {53, "Origin", "原点"},
    {54, "Texture format", "テクスチャ形式"},
    {55, "Texture align", "テクスチャ境界"},
    {56, "Prim Scale", "Primスケール"},
    {57, "Prim Divide", "Primスケール分母"},
    {58, "Triangle primitive", "三角形ポリゴンで出力"},
    {59, "Blend type", "ブレンドタイプ"},
    {60, "Output MapD", "MapDを出力"},
    {61, "Enable UTF8 encode", "UTF8エンコードを使用"},
    {62, "Use double slash path", "パスにダブルスラッシュを使用"},
    {63, "Enable absolute path", "絶対パスを使用"},
    {64, "Enable reducer", "プリミティブ削減を有効"},
    {65, "Texture size", "テクスチャサイズ"},
    {66, "Cutoff alpha", "アルファカットオフ"},
    {67, "Enable alpha channel", "アルファチャンネルを有効"},
    {68, "Enable fix RGB 4 A0", "A0のRGB伸張補正を有効"},
    {69, "Enable primitive attach", "プリミティブ結合を有効"},
    {70, "Enable material attach", "マテリアル結合を有効"},
    {71, "New", "新規作成"},
    {72, "Rename", "名前の変更"},
    {73, "Cut", "切り取り"},
    {74, "Copy", "コピー"},
    {75, "Paste", "張り付け"},
    {76, "Erase", "削除"},
    {77, "Property", "プロパティ"},
    {78, "Folder", "フォルダー"},
    {79, "Composite", "コンポジット"},
    {80, "2D model", "2Dモデル"},
    {81, "3D model", "3Dモデル"},
    {82, "Movie", "ムービー"},
    {83, "Sound", "サウンド"},
    {84, "Set keyframe", "キーフレームの生成"},
    {85, "Insert frame", "空フレームの挿入"},
    {86, "Clear frame", "フレームのクリア"},
    {87, "Add footage", "フッテージの追加"},
    {88, "Add layer", "レイヤーの追加"},
    {89, "Image", "イメージ"},
    {90, "Mask", "マスク"},
    {91, "Unprojection", "逆投影"},
    {92, "Anchor Point", "アンカー"},
    {93, "All image file (*.png; *.tga; *.jpg; *.bmp)", "すべてのイメージファイル (*.png; *.tga; *.jpg; *.bmp)"},
    {94, "Measure", "サイズ測定"},
    {95, "Trn", "Trn"},
    {96, "Rot", "Rot"},
    {97, "Facing front", "正面に正対"},
    {98, "Resolution", "解像度"},
    {99, "Resolution is pow 2", "解像度を二乗数に固定"},
    {100, "Interpolation", "補間"},
    {101, "Offset", "オフセット"},
    {102, "FPS", "FPS"},
    {103, "Clear color", "背景色"},
    {104, "Z near", "Z near"},
    {105, "Z far", "Z far"},
    {106, "Confirm save", "保存確認"},
    {107, "This project is changed.\nSave this ?", "プロジェクトは変更されています。\n保存しますか？"},
    {108, "Yes", "はい"},
    {109, "No", "いいえ"},
    {110, "Cancel", "キャンセル"},
    {111, "Help", "ヘルプ"},
    {112, "Control help", "操作ヘルプ"},
    {113, "Function help", "機能ヘルプ"},
    {114, "Tutorial", "チュートリアル"},
    {115, "Footage property", "フッテージプロパティ"},
    {116, "Composite property", "コンポジットプロパティ"},
    {117, "Depth type", "深度タイプ"},
    {118, "Adjust anchor point", "アンカーポイト調整"},
    {119, "Return to default", "標準値に戻す"},
    {120, "Parameter", "パラメーター"},
    {121, "Size(Pixel)", "サイズ(ピクセル)"},
    {122, "Sensitivity(%)", "感度(%)"},
    {123, "Priority depth map resolution", "深度マップの解像度を優先"},
    {124, "Reducer", "プリミティブ削減"},
    {125, "Enable", "有効"},
    {126, "Priority original primitive", "元のプリミティブを優先"},
    {127, "Variable reduce", "動的な頂点削減"},
    {128, "Param", "感度"},
    {129, "Texture scale", "テクスチャスケール"},
    {130, "Alpha test", "αテスト"},
    {131, "Alpha blend", "αブレンド"},
};

inline const std::vector<TextRow> kToolHints = {
    {0, "Please configure the [Project settings] of [Screen size] for the first time.", "最初に[プロジェクト設定]の[画面サイズ]の設定を行ってください。"},
    {1, "Pushing the vertices in L click, click Alt + L vertices in the pull.", "Lクリックで頂点の押し込み、Alt + Lクリックで頂点の引き込み。"},
    {2, "Remove the vertices in L click.", "Lクリックで頂点の情報を削除します。"},
    {3, "Gets the depth values of vertices in L click.", "Lクリックで頂点の深度値を取得します。"},
    {4, "Set the depth value of the vertex in L click", "Lクリックで頂点の深度値を設定します。"},
    {5, "Adding a vertex in L click, click to close the group in the R.", "Lクリックで頂点の追加、Rクリックでグループを閉じます。"},
    {6, "To select a vertex in L click, To move a vertex in drag & drop.", "Lクリックのドラッグ＆ドロップで頂点を移動します。"},
    {7, "Add a vertex to any line in L click.", "Lクリックで対象のライン上に頂点を追加します。"},
};

inline const std::vector<TextRow> kTutorialTexts = {
    {0, "What's this software.", "このソフトウェアについて"},
    {1, "■Summary", "■概要"},
    {2, "This software is realtime 2D to 2.5D modeling tool.Use depthmap for layered images.", nullptr},
    {3, "Exportable movie(AVI) or model(Wavefront OBJ) file.", "ムービー(AVI)またはモデル(Wavefront OBJ)での出力をサポートしています。"},
    {4, "Preparation for modeling", "下準備"},
    {5, "■Preparation of material", "■イメージ素材の準備"},
    {6, "Prepare the image of your choice.\nRemarks: Better picture of the depth, is easier to effect.", nullptr},
    {7, "Example", "相性の良い画像の例"},
    {8, "■Separation of each layer", "■イメージのレイヤーごとの分離"},
    {9, nullptr, nullptr},
    {10, "Supported format is Targa, PNG, JPG and BMP.", "入力形式は、Targa、PNG、JPG、BMPに対応します。"},
    {11, "Create new project.", "プロジェクトの新規作成"},
    {12, "■First step", "■最初の手順"},
    {13, nullptr, nullptr},
    {14, "■Screen size", "■画面サイズの設定"},
    {15, "Enter the number of pixels, the size of the material became the source image.", "元となったイメージ素材のサイズを、ピクセル単位で入力します。"},
    {16, "■FOV(Field of view)", "■FOV(画角)の設定"},
    {17, nullptr, nullptr},
    {18, "After placing the footage, please do not change. Position will be off.", "フッテージ配置後は変更しないでください。位置がずれます。"},
    {19, "■Banishing distance", "■焦点距離の設定"},
    {20, nullptr, nullptr},
    {21, "Add footage.", "フッテージの登録"},
    {22, "Regist layered images to current composite.\nThat function are two ways.", "コンポジットに、レイヤー分けされたイメージを登録します。\n登録方法は、２通りあります。"},
    {23, "■1.Drag & drop target images from Explorer.", "■1.デスクトップからドラッグ＆ドロップで登録"},
    {24, "Corresponding footage is automatically generated.", "対応するフッテージは自動的に生成され、同時にコンポジットにも登録されます。"},
    {25, "■2.Add footage and open target image.", "■2.フッテージの新規作成とイメージの指定"},
    {26, nullptr, nullptr},
    {27, "Adjust Unprojection plane parameters.", "フッテージの平面的な奥行き調整"},
    {28, "Adjust the footage's position/direction in 3D world for each.", "フッテージごとに、3D空間上での平面的な位置と角度を指定します。"},
    {29, "■Anchor point(Red)", "■回転の中心座標(赤枠)"},
    {30, "And the axis of rotation, the coordinates of the image in pixels.", "回転の軸となる、ピクセル単位でのイメージ座標。"},
    {31, "■Distance(Green)", "■奥行き位置(緑枠)"},
    {32, "Z position of the plane in 3D space.", "平面の 3D 空間での Z 位置。"},
    {33, "※If you place the focal length, the difference between the parallax is equal to 0.", "※焦点距離に置いた場合、視差のズレは 0 になります。"},
    {34, "■Direction(Blue)", "■回転角度(青枠)"},
    {35, "Angle of rotation.", "回転角度。"},
    {36, "■Facing front", "■正面に正対"},
    {37, "If you want to always facing front, check. (Rotation is disabled)", "常に正面向きにさせる場合は、チェックします。(回転は無効)"},
    {38, "Before", "調整前"},
    {39, "After", "調整後"},
    {40, "Supplement the basic operation", "基本操作の補足"},
    {41, "■Operation of the camera", "■カメラの操作"},
    {42, nullptr, nullptr},
    {43, "■Undo/Redo", "■元に戻す/やり直し"},
    {44, "Editing step, or (undo) Ctrl + Z, you can back or forward in the (redo) Ctrl + Y.", nullptr},
    {45, "■Saving the Project", "■プロジェクトの保存"},
    {46, nullptr, nullptr},
    {47, "Editing of the depth map", "深度マップの編集"},
    {48, "■Select the depth type", "■深度タイプの選択"},
    {49, nullptr, nullptr},
    {50, "■Edit Points", "■頂点の編集"},
    {51, nullptr, nullptr},
    {52, "■Changing the resolution", "■解像度の変更"},
    {53, "Resolution of the depth map, edit the value of [Depth map] of [Resolution].", "深度マップの解像度は、[深度マップ]の[解像度]の値を編集します。"},
    {54, "■Adding vertex(Prim)", "■頂点の追加(Prim)"},
    {55, nullptr, nullptr},
    {56, "Supplement of the depth map", "深度マップの補足"},
    {57, "■Layer", "■レイヤー"},
    {58, nullptr, nullptr},
    {59, "Only the range specified by the mask image can be edited independently.", "マスクの適用例。マスク画像で指定した範囲のみ、独立して編集できます。"},
    {60, "Supplement the Toolbox", "ツールボックスの補足"},
    {61, "■Pen", "■ペン"},
    {62, nullptr, nullptr},
    {63, "■Eraser", "■消しゴム"},
    {64, nullptr, nullptr},
    {65, "■Spoit", "■スポイト"},
    {66, "The extraction of the vertices of the target, the depth value.", "対象の頂点の、奥行き値を抽出します。"},
    {67, "■Setter", "■セッター"},
    {68, "The vertex set for the depth value was extracted with an eyedropper.", "スポイトで抽出した奥行き値を頂点に対して設定します。"},
    {69, "■VertexAdd(Prim)", "■頂点追加(Prim)"},
    {70, "To add the vertices in L click. Vertices in R click and close the group.", "Lクリックで頂点の追加、Rクリックで頂点グループを閉じます。"},
    {71, "■VertexMove(Prim)", "■頂点移動(Prim)"},
    {72, "To select a vertex in L click, To move a vertex in drag & drop.", "Lクリックで頂点を選択、ドラッグ＆ドロップで頂点を移動します。"},
    {73, "■VertexInsert(Prim)", ""},
    {74, "Add a vertex to any line in L click.", ""},
    {75, "Export", "エクスポート"},
    {76, "■Output form", "■出力形式"},
    {77, "You can choose the output format (Wavefront OBJ) models and movies (AVI).", "出力形式はムービー(AVI)とモデル(Wavefront OBJ)を選べます。"},
};

inline const std::vector<TextRow> kSectionTitles = {
    {0, "Project setting", "プロジェクト設定"},
    {1, "Composite", "コンポジット"},
    {2, "Footage", "フッテージ"},
    {3, "Footage(Layer)", "フッテージ(レイヤー)"},
    {4, "Toolbox", "ツールボックス"},
    {5, "Exporter(Simple movie)", "出力設定(Simple movie)"},
    {6, "Exporter(Model)", "出力設定(モデル)"},
};

inline const std::vector<TextRow> kDepthBrushOperationNames = {
    {0, "Pen", "ペン"},
    {1, "Eraser", "消しゴム"},
    {2, "Spoit", "スポイト"},
    {3, "Setter", "セッター"},
    {4, "VertexAdd", "頂点追加"},
    {5, "VertexMove", "頂点移動"},
};

inline const std::vector<TextRow> kDepthMapInterpNames = {
    {0, "Linear", "Linear"},
    {1, "CubicSpline", "CubicSpline"},
};

inline const std::vector<TextRow> kDepthTypeNames = {
    {0, "Map", "Map"},
    {1, "Prim", "Prim"},
};

inline const std::vector<TextRow> kExportPageNames = {
    {0, "SimpleMovie", "Simple movie"},
    {1, "Model", "モデル"},
};

inline const std::vector<TextRow> kLayerPropertyNames = {
    {0, "Visible", "可視"},
    {1, "3D", "3D"},
    {2, "Symbol", "シンボル"},
    {3, "AnchorPoint", "アンカー"},
    {4, "Position", "座標"},
    {5, "Orientation", "方向"},
    {6, "Rotation", "回転"},
    {7, "Scale", "スケール"},
    {8, "Opacity", "透過"},
};

inline const std::vector<TextRow> kModelFileFormatNames = {
    {0, "Wavefront OBJ", "Wavefront OBJ"},
};

inline const std::vector<TextRow> kModelOriginNames = {
    {0, "BanishingPoint", "焦点基準"},
    {1, "Camera", "カメラ基準"},
};

inline const std::vector<TextRow> kModelTemplateNames = {
    {0, "Custom", "カスタム"},
    {1, "Blender", "Blender"},
    {2, "Unity", "Unity"},
};

inline const std::vector<TextRow> kModelTextureAlignNames = {
    {0, "NPOT", "NPOT"},
    {1, "Pow2", "二乗数"},
    {2, "Square", "正方形"},
};

inline const std::vector<TextRow> kModelTextureFileFormatNames = {
    {0, "PNG", "PNG"},
    {1, "Targa", "Targa"},
};

inline const std::vector<TextRow> kVertexAddRuleNames = {
    {0, "List", "リスト"},
    {1, "Strip", "ストリップ"},
    {2, "Fan", "ファン"},
    {3, "Divide", "分割"},
};

struct ControlEntry {
    const char* keys;
    const char* action;
};
struct ControlGroup {
    const char* name;
    std::vector<ControlEntry> entries;
};
inline const std::vector<ControlGroup> kControlHelpEnglish = {
    {"[Camera]", {{"Shift + Mouse move", "Translation"}, {"Ctrl + Mouse move", "Rotation"}, {"Shift + Mouse wheel", "Zoom"}, {"F11", "Reset"}}},
    {"[Depth Brush]", {{"L Click", "Push vertex"}, {"Alt + L Click", "Pull vertex"}, {"L Click", "Select object"}, {"Alt + L Click", "Select object(Rev)"}}},
    {"[Edit]", {{"Ctrl + Z", "Undo"}, {"Ctrl + Y", "Redo"}, {"Ctrl + S", "Save"}}},
};
inline const std::vector<ControlGroup> kControlHelpJapanese = {
    {"[カメラ]", {{"Shift + マウス移動", "移動"}, {"Shift + ホイール", "ズーム"}, {"Ctrl + マウス移動", "回転"}, {"F11", "リセット"}}},
    {"[深度ブラシ]", {{"Lクリック", "頂点押し込み"}, {"Alt + Lクリック", "頂点引き込み"}, {"Rクリック", "オブジェクト選択"}, {"Alt + Rクリック", "オブジェクト選択(逆)"}}},
    {"[編集]", {{"Ctrl + Z", "元に戻す"}, {"Ctrl + Y", "やり直す"}, {"Ctrl + S", "保存"}}},
};
inline const char* const kControlHelpEnglishStart = "[Camera]\n- Shift + Mouse move\n  Translation\n- Ctrl + Mouse move\n  Rotation";

} // namespace TestData
