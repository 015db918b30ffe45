#pragma once
// The interface texts written for this program rather than fixed word for word: the longer
// tutorial paragraphs and the bodies of the function help, in English and Japanese. The tables
// (UiTextTables.cpp) refer to them by tutorial id or help-section id.
//
// Help bodies share one layout, which the help pages rely on when they show them: a section is
// a line "■" and its name, optionally followed by one or two lines that explain it; an item is a
// line "□" and its name followed by one or two lines; items are separated by one empty line and
// sections by a line of 70 "-" between empty lines. The Japanese bodies name the settings as
// the Japanese pages label them.

namespace Ostrel::Localization::Written {

// ---------------------------------------------------------------- tutorial, English
inline constexpr char16_t kTutorialEnglish9[] =
    u"With an image editor, cut the picture into the parts that should get their own depth.\n"
    u"Put objects that stand some distance apart on separate layers.\n"
    u"Then fill in the hollow areas that cutting out the parts leaves behind.";
inline constexpr char16_t kTutorialEnglish13[] =
    u"When the software starts, the project is in its initial state.\n"
    u"Begin with the project settings.\n"
    u"Open them from the main menu: [Window] -> [Project setting].";
inline constexpr char16_t kTutorialEnglish17[] =
    u"Enter the field of view (angle) used for projection and unprojection.\n"
    u"The initial value of 45 degrees is close to the naked eye and usually serves well.";
inline constexpr char16_t kTutorialEnglish20[] =
    u"Enter, in pixels, the focal distance at which the parallax shift is zero.\n"
    u"The initial value is calculated from the screen resolution.";
inline constexpr char16_t kTutorialEnglish26[] =
    u"Add a footage in the [Explorer] area on the right.\n"
    u"Then press the button at the right of the [Image] field and open the image file.";
inline constexpr char16_t kTutorialEnglish42[] =
    u"Shift + mouse moves the camera, Ctrl + mouse rotates it, Shift + wheel zooms.\n"
    u"F11 puts the camera back to its initial state.";
inline constexpr char16_t kTutorialEnglish46[] =
    u"Main menu [File] > [Save] saves the state of your work.\n"
    u"Save the project regularly.";
inline constexpr char16_t kTutorialEnglish49[] =
    u"Map: a grid of vertices placed in advance.\n"
    u"Prim: vertices that you add and remove freely.";
inline constexpr char16_t kTutorialEnglish51[] =
    u"Choose [Pen] as the [Tool] of the toolbox.\n"
    u"L click pushes the depth of the footage in (extrusion), Alt + L click pulls it back.";
inline constexpr char16_t kTutorialEnglish55[] =
    u"To add vertices, choose [VertexAdd] as the [Tool] of the toolbox.\n"
    u"L click adds a vertex, R click closes the group.";
inline constexpr char16_t kTutorialEnglish58[] =
    u"Depth maps are held by layers.\n"
    u"You can add layers to each footage and remove them freely.\n"
    u"A layer can have a mask, so that it affects only part of the footage.";
inline constexpr char16_t kTutorialEnglish62[] =
    u"L click pushes in the depth value of the target vertices.\n"
    u"Alt + L click pulls it back.";
inline constexpr char16_t kTutorialEnglish64[] =
    u"Sets the depth value of the target vertices to 0.\n"
    u"When the depth type is Prim, it removes the vertex instead.";

// ---------------------------------------------------------------- tutorial, Japanese
inline constexpr char16_t kTutorialJapanese2[] =
    u"深度マップでレイヤー画像を2.5D化する、リアルタイムのモデリングツールです。";
inline constexpr char16_t kTutorialJapanese6[] =
    u"お好みのイメージを用意してください。\n"
    u"備考: 奥行きのはっきりした絵ほど、効果が出やすくなります。";
inline constexpr char16_t kTutorialJapanese9[] =
    u"画像編集ソフトで、奥行きを付けたい部分ごとにイメージを切り分けます。\n"
    u"離れて立っている物は、それぞれ別のレイヤーに分けます。\n"
    u"切り抜いたあとに空いた部分は、描き足して補修します。";
inline constexpr char16_t kTutorialJapanese13[] =
    u"起動した直後のプロジェクトは初期状態です。\n"
    u"まずプロジェクトの設定を行います。\n"
    u"設定はメインメニューの[ウィンドウ] -> [プロジェクト設定]で開きます。";
inline constexpr char16_t kTutorialJapanese17[] =
    u"投影と逆投影に使う画角を入力します。\n"
    u"初期値の45度は肉眼に近く、通常はそのままで使えます。";
inline constexpr char16_t kTutorialJapanese20[] =
    u"視差のズレが0になる焦点距離を、ピクセル単位で入力します。\n"
    u"初期値は画面の解像度から計算されます。";
inline constexpr char16_t kTutorialJapanese26[] =
    u"右側の[エクスプローラ]でフッテージを追加します。\n"
    u"[イメージ]欄の右のボタンを押して、イメージファイルを開きます。";
inline constexpr char16_t kTutorialJapanese42[] =
    u"Shift + マウスで移動、Ctrl + マウスで回転、Shift + ホイールでズームします。\n"
    u"F11でカメラを初期状態に戻します。";
inline constexpr char16_t kTutorialJapanese44[] =
    u"編集の手順は、Ctrl + Zで元に戻し(アンドゥ)、Ctrl + Yでやり直せます(リドゥ)。";
inline constexpr char16_t kTutorialJapanese46[] =
    u"メインメニューの[ファイル] > [保存]で、作業の状態を保存します。\n"
    u"プロジェクトはこまめに保存してください。";
inline constexpr char16_t kTutorialJapanese49[] =
    u"Map: あらかじめ格子状に配置された頂点です。\n"
    u"Prim: 頂点を自由に追加・削除できます。";
inline constexpr char16_t kTutorialJapanese51[] =
    u"ツールボックスの[操作]で[ペン]を選びます。\n"
    u"Lクリックでフッテージの奥行きを押し込み(押し出し)、Alt + Lクリックで引き戻します。";
inline constexpr char16_t kTutorialJapanese55[] =
    u"頂点を追加するには、ツールボックスの[操作]で[頂点追加]を選びます。\n"
    u"Lクリックで頂点を追加し、Rクリックでグループを閉じます。";
inline constexpr char16_t kTutorialJapanese58[] =
    u"深度マップはレイヤーごとに持ちます。\n"
    u"レイヤーはフッテージごとに自由に追加・削除できます。\n"
    u"レイヤーにマスクを付けると、フッテージの一部だけに効かせられます。";
inline constexpr char16_t kTutorialJapanese62[] =
    u"Lクリックで対象の頂点の奥行き値を押し込みます。\n"
    u"Alt + Lクリックで引き戻します。";
inline constexpr char16_t kTutorialJapanese64[] =
    u"対象の頂点の奥行き値を0にします。\n"
    u"深度タイプがPrimのときは、頂点を削除します。";

// ---------------------------------------------------------------- function help, English
#define OSTREL_HELP_RULE u"\n\n----------------------------------------------------------------------\n\n"

inline constexpr char16_t kFunctionHelpEnglish1[] =
    u"■Projection\n"
    u"□Screen size\n"
    u"The width and height in pixels of the pictures the footages come from.\n"
    u"\n"
    u"□FOV\n"
    u"The field of view in degrees that projects and unprojects footages.\n"
    u"\n"
    u"□Banishing distance\n"
    u"The distance in pixels at which the parallax is zero (focal distance).\n"
    u"\n"
    u"□Banishing point\n"
    u"The vanishing point (the focus) in pixels from the screen's centre.";

inline constexpr char16_t kFunctionHelpEnglish3[] =
    u"■Basic\n"
    u"□Clear color\n"
    u"The background colour of the composite's view."
    OSTREL_HELP_RULE
    u"■Projection\n"
    u"□Screen size\n"
    u"The width and height in pixels of the composite's screen.\n"
    u"\n"
    u"□FOV\n"
    u"The field of view in degrees of the composite's camera.\n"
    u"\n"
    u"□Banishing distance\n"
    u"The distance in pixels at which the parallax is zero (focal distance).\n"
    u"\n"
    u"□Banishing point\n"
    u"The vanishing point (the focus) in pixels from the screen's centre.\n"
    u"\n"
    u"□Z near\n"
    u"The nearest distance that is drawn.\n"
    u"\n"
    u"□Z far\n"
    u"The farthest distance that is drawn.";

inline constexpr char16_t kFunctionHelpEnglish5[] =
    u"■Image\n"
    u"The […] button picks the image that the footage draws.\n"
    u"Targa, JPG, PNG and BMP files can be used."
    OSTREL_HELP_RULE
    u"■Unprojection\n"
    u"□Screen size\n"
    u"The width and height in pixels of the picture the footage came from.\n"
    u"\n"
    u"□FOV\n"
    u"The field of view in degrees used to unproject the footage.\n"
    u"\n"
    u"□Banishing point\n"
    u"The vanishing point (the focus) in pixels from the screen's centre.\n"
    u"\n"
    u"□Anchor point\n"
    u"The point of the image that the footage is placed and rotated by,\n"
    u"in pixels from the centre of the image.\n"
    u"\n"
    u"□Position\n"
    u"Where the anchor point lies, in pixels from the screen's centre.";

inline constexpr char16_t kFunctionHelpEnglish7[] =
    u"A footage holds one or more layers; each gives depth to its image.\n"
    u"Choose a layer in the explorer to change its settings here.\n"
    u"\n"
    u"■Depth type\n"
    u"Map: the depth is a grid of vertices placed in advance.\n"
    u"Prim: the depth is given by vertices that you add and remove freely."
    OSTREL_HELP_RULE
    u"■Mask\n"
    u"An image that limits the layer to part of the footage.\n"
    u"The […] button picks it, × clears it."
    OSTREL_HELP_RULE
    u"■Unprojection plane\n"
    u"Trn: the plane's anchor (x, y) and depth; Rot: its two angles.\n"
    u"Facing front: the plane always faces the camera (Rot is then ignored)."
    OSTREL_HELP_RULE
    u"■Depth map\n"
    u"□Resolution\n"
    u"The number of grid vertices of the depth map, from 1 to 512.\n"
    u"\n"
    u"□Resolution is pow 2\n"
    u"Keeps the resolution at a power of two.\n"
    u"\n"
    u"□Interpolation\n"
    u"How depth is filled in between the vertices: Linear or CubicSpline.\n"
    u"\n"
    u"□Offset\n"
    u"Moves the grid of the depth map against the image.";

inline constexpr char16_t kFunctionHelpEnglish9[] =
    u"■Depth brush\n"
    u"□Tool\n"
    u"What a click on the footage does:\n"
    u"Pen, Eraser, Spoit, Setter, VertexAdd or VertexMove.\n"
    u"\n"
    u"□Size\n"
    u"The size of the brush.\n"
    u"\n"
    u"□Fix pow 2\n"
    u"Keeps the size at a power of two.\n"
    u"\n"
    u"□Power\n"
    u"How strongly one click pushes or pulls.\n"
    u"\n"
    u"□Fix doubled\n"
    u"Keeps the power at a doubled step.\n"
    u"\n"
    u"□Value\n"
    u"The depth value that Setter gives; Spoit picks it up from a vertex."
    OSTREL_HELP_RULE
    u"■Depth map\n"
    u"□Cut/Copy/Paste\n"
    u"Cuts, copies or pastes the depth map of the current layer."
    OSTREL_HELP_RULE
    u"■UnProjectionPlane\n"
    u"□Cut/Copy/Paste\n"
    u"Cuts, copies or pastes the unprojection plane of the current layer."
    OSTREL_HELP_RULE
    u"■Renderer\n"
    u"□Z test\n"
    u"Hides what lies behind other footages when drawing.";

inline constexpr char16_t kFunctionHelpEnglish11[] =
    u"□Position\n"
    u"Where the camera starts (x, y, z).\n"
    u"\n"
    u"□Translation\n"
    u"How far the camera moves (x, y, z).\n"
    u"\n"
    u"□Time\n"
    u"The length of the move in seconds; the movie has 30 frames a second.\n"
    u"\n"
    u"□Easing\n"
    u"From -1.0 to 1.0: how the move speeds up and slows down.\n"
    u"\n"
    u"□Gaze\n"
    u"From 0.0 to 1.0: how much the moving camera keeps facing the scene.\n"
    u"\n"
    u"□Pingpong\n"
    u"The camera moves out and comes back.\n"
    u"\n"
    u"□x2 Sampling\n"
    u"Renders at twice the size and halves it, for smoother edges.";

inline constexpr char16_t kFunctionHelpEnglish13[] =
    u"□Format\n"
    u"The model file format (Wavefront OBJ).\n"
    u"\n"
    u"□Origin\n"
    u"Where the origin of the model lies: Camera or BanishingPoint.\n"
    u"\n"
    u"□Texture\n"
    u"The file format of the textures: PNG or Targa.\n"
    u"\n"
    u"□Size\n"
    u"The texture sizes: NPOT (as they are), Pow2 (powers of two) or Square.\n"
    u"\n"
    u"□Scale\n"
    u"The scale of the model's coordinates.\n"
    u"\n"
    u"□Divide\n"
    u"Divides the coordinates by this value after scaling.\n"
    u"\n"
    u"□Triangle primitive\n"
    u"Writes triangles instead of quadrangles.\n"
    u"\n"
    u"□Enable alpha channel\n"
    u"Keeps the transparency of the images in the textures.\n"
    u"\n"
    u"□Output MapD\n"
    u"Names the transparency in the material file (map_d).\n"
    u"\n"
    u"□Enable UTF8 encode\n"
    u"Writes file names in the model as UTF-8.\n"
    u"\n"
    u"□Use double slash path\n"
    u"Writes the folder separators of file names doubled.\n"
    u"\n"
    u"□Enable absolute path\n"
    u"Writes the texture file names as absolute paths.\n"
    u"\n"
    u"□Enable optimize\n"
    u"Reduces the number of primitives before the model is written.";

// ---------------------------------------------------------------- function help, Japanese
inline constexpr char16_t kFunctionHelpJapanese1[] =
    u"■投影(Projection)\n"
    u"□画面サイズ\n"
    u"フッテージの元になったイメージの幅と高さ(ピクセル単位)。\n"
    u"\n"
    u"□FOV\n"
    u"フッテージの投影と逆投影に使う画角(度)。\n"
    u"\n"
    u"□焦点距離\n"
    u"視差が0になる距離(ピクセル単位)。\n"
    u"\n"
    u"□焦点\n"
    u"消失点(焦点)の位置。画面の中心からのピクセル数で指定します。";

inline constexpr char16_t kFunctionHelpJapanese3[] =
    u"■基本情報\n"
    u"□背景色\n"
    u"コンポジットの表示の背景色。"
    OSTREL_HELP_RULE
    u"■投影(Projection)\n"
    u"□画面サイズ\n"
    u"コンポジットの画面の幅と高さ(ピクセル単位)。\n"
    u"\n"
    u"□FOV\n"
    u"コンポジットのカメラの画角(度)。\n"
    u"\n"
    u"□焦点距離\n"
    u"視差が0になる距離(ピクセル単位)。\n"
    u"\n"
    u"□焦点\n"
    u"消失点(焦点)の位置。画面の中心からのピクセル数で指定します。\n"
    u"\n"
    u"□Z near\n"
    u"描画する最も近い距離。\n"
    u"小さすぎる値を設定すると、計算誤差が大きくなります。\n"
    u"\n"
    u"□Z far\n"
    u"描画する最も遠い距離。\n"
    u"大きすぎる値を設定すると、計算誤差が大きくなります。";

inline constexpr char16_t kFunctionHelpJapanese5[] =
    u"■イメージ\n"
    u"[…]ボタンで、フッテージが描くイメージを選びます。\n"
    u"Targa、JPG、PNG、BMPのファイルが使えます。"
    OSTREL_HELP_RULE
    u"■逆投影\n"
    u"□画面サイズ\n"
    u"フッテージを切り出した元のイメージの幅と高さ(ピクセル単位)。\n"
    u"\n"
    u"□FOV\n"
    u"フッテージの逆投影に使う画角(度)。\n"
    u"\n"
    u"□焦点\n"
    u"消失点(焦点)の位置。画面の中心からのピクセル数で指定します。\n"
    u"\n"
    u"□アンカー\n"
    u"フッテージを配置し回転させる基準となるイメージ上の点。\n"
    u"イメージの中心からのピクセル数です。\n"
    u"\n"
    u"□位置\n"
    u"画面上でのアンカーの位置。画面の中心からのピクセル数です。";

inline constexpr char16_t kFunctionHelpJapanese7[] =
    u"フッテージはレイヤーを持ち、レイヤーごとに奥行きを付けます。\n"
    u"エクスプローラでレイヤーを選ぶと、ここでその設定を変更できます。\n"
    u"\n"
    u"■深度タイプ\n"
    u"Map: あらかじめ格子状に配置された頂点で奥行きを付けます。\n"
    u"Prim: 自由に追加・削除できる頂点で奥行きを付けます。"
    OSTREL_HELP_RULE
    u"■マスク\n"
    u"レイヤーを効かせる範囲を決めるイメージです。\n"
    u"[…]ボタンで選び、×で外します。"
    OSTREL_HELP_RULE
    u"■逆投影面\n"
    u"Trn: 平面のアンカー(x, y)と奥行き。Rot: 平面の二つの回転角度。\n"
    u"正面に正対: 平面を常にカメラへ向けます(Rotは無効になります)。"
    OSTREL_HELP_RULE
    u"■深度マップ\n"
    u"□解像度\n"
    u"深度マップの格子の頂点数(1～512)。\n"
    u"\n"
    u"□解像度を二乗数に固定\n"
    u"解像度を2のべき乗に保ちます。\n"
    u"\n"
    u"□補間\n"
    u"頂点の間の奥行きの埋め方:\n"
    u"Linear(線形)またはCubicSpline(3次スプライン)。\n"
    u"\n"
    u"□オフセット\n"
    u"深度マップの格子をイメージに対してずらします。";

inline constexpr char16_t kFunctionHelpJapanese9[] =
    u"■深度ブラシ\n"
    u"□操作\n"
    u"フッテージをクリックしたときの操作:\n"
    u"ペン、消しゴム、スポイト、セッター、頂点追加、頂点移動。\n"
    u"\n"
    u"□サイズ\n"
    u"ブラシの大きさ。\n"
    u"\n"
    u"□二乗数に固定\n"
    u"サイズを2のべき乗に保ちます。\n"
    u"\n"
    u"□強さ\n"
    u"1回のクリックで押し込む、または引き戻す強さ。\n"
    u"\n"
    u"□倍数に固定\n"
    u"強さを倍数の段階に保ちます。\n"
    u"\n"
    u"□設定値\n"
    u"セッターが設定する奥行き値。スポイトで頂点から取得できます。"
    OSTREL_HELP_RULE
    u"■深度マップ\n"
    u"□Cut/Copy/Paste\n"
    u"現在のレイヤーの深度マップを切り取り、コピー、張り付けします。"
    OSTREL_HELP_RULE
    u"■逆投影面\n"
    u"□Cut/Copy/Paste\n"
    u"現在のレイヤーの逆投影面を切り取り、コピー、張り付けします。"
    OSTREL_HELP_RULE
    u"■レンダラー\n"
    u"□Ｚテスト\n"
    u"描画のとき、ほかのフッテージの後ろにある部分を隠します。";

inline constexpr char16_t kFunctionHelpJapanese11[] =
    u"□位置\n"
    u"カメラの開始位置(x, y, z)。\n"
    u"\n"
    u"□移動\n"
    u"カメラの移動量(x, y, z)。\n"
    u"\n"
    u"□時間\n"
    u"移動にかける秒数。ムービーは毎秒30フレームです。\n"
    u"\n"
    u"□Easing\n"
    u"-1.0～1.0: 移動の加速と減速のしかた。\n"
    u"\n"
    u"□Gaze\n"
    u"0.0～1.0: 移動中にカメラがシーンを見続ける度合い。\n"
    u"\n"
    u"□往復移動\n"
    u"カメラが移動したあと、元の位置へ戻ります。\n"
    u"\n"
    u"□倍サンプリング\n"
    u"2倍の大きさで描画して縮小し、輪郭を滑らかにします。";

inline constexpr char16_t kFunctionHelpJapanese13[] =
    u"□フォーマット\n"
    u"モデルのファイル形式(Wavefront OBJ)。\n"
    u"\n"
    u"□原点\n"
    u"モデルの原点の位置: カメラ基準または焦点基準。\n"
    u"\n"
    u"□テクスチャ形式\n"
    u"テクスチャのファイル形式: PNGまたはTarga。\n"
    u"\n"
    u"□サイズ\n"
    u"テクスチャのサイズ: NPOT(そのまま)、二乗数(2のべき乗)、正方形。\n"
    u"\n"
    u"□スケール\n"
    u"モデルの座標の倍率。\n"
    u"\n"
    u"□分母\n"
    u"倍率を掛けたあとの座標をこの値で割ります。\n"
    u"\n"
    u"□三角形ポリゴンで出力\n"
    u"四角形の代わりに三角形で書き出します。\n"
    u"\n"
    u"□アルファチャンネルを有効\n"
    u"イメージの透明度をテクスチャに残します。\n"
    u"\n"
    u"□MapDを出力\n"
    u"マテリアルファイルに透明度(map_d)を書き出します。\n"
    u"\n"
    u"□UTF8エンコードを使用\n"
    u"モデル内のファイル名をUTF-8で書き出します。\n"
    u"\n"
    u"□パスにダブルスラッシュを使用\n"
    u"ファイル名のフォルダー区切りを二重にして書き出します。\n"
    u"\n"
    u"□絶対パスを使用\n"
    u"テクスチャのファイル名を絶対パスで書き出します。\n"
    u"\n"
    u"□最適化を有効\n"
    u"書き出す前にプリミティブの数を削減します。";

#undef OSTREL_HELP_RULE

} // namespace Ostrel::Localization::Written
