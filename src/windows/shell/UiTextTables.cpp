// The interface texts by table and language, one entry per id. The fixed texts were extracted
// word for word by a script rather than typed, and stay exactly so, quirks included ("Regist",
// "Spoit", a hint without its full stop): windows and users know them by these words. The
// paragraphs and help bodies worded for this program come from WrittenTexts.h.
#include "windows/shell/UiTextTables.h"

#include <cstddef>

#include "windows/shell/WrittenTexts.h"

namespace Ostrel::Localization::Tables {

namespace {

using Text = Qel::ConstString<char16_t>;

// An entry for a text array of WrittenTexts.h. Its length comes from the array rather than from
// a test of its address against null, which the compiler may refuse in a constant where null
// checks must stay (the undefined-behaviour sanitizer's builds).
template <size_t N>
constexpr Text Whole(const char16_t (&text)[N])
{
    uint32_t length = 0;
    while (length + 1 < N && text[length] != 0)
        ++length;
    return Text(text, length | Qel::kZeroTerminatedFlag);
}

constexpr Text kUiEnglishTexts[] = {
    Text(u"File"), // 0
    Text(u"Window"), // 1
    Text(u"Open"), // 2
    Text(u"Save"), // 3
    Text(u"Save as"), // 4
    Text(u"Export"), // 5
    Text(u"Project setting"), // 6
    Text(u"Export setting"), // 7
    Text(u"Toolbox"), // 8
    Text(u"Timeline"), // 9
    Text(u"No composite"), // 10
    Text(u"Project"), // 11
    Text(u"Basic"), // 12
    Text(u"Explorer"), // 13
    Text(u"Footage"), // 14
    Text(u"Layer"), // 15
    Text(u"Progress"), // 16
    Text(u"Now processing."), // 17
    Text(u"Please wait."), // 18
    Text(u"Depth map"), // 19
    Text(u"Unprojection plane"), // 20
    Text(u"Cut"), // 21
    Text(u"Copy"), // 22
    Text(u"Paste"), // 23
    Text(u"Player"), // 24
    Text(u"Rw"), // 25
    Text(u"Play"), // 26
    Text(u"Fw"), // 27
    Text(u"Renderer"), // 28
    Text(u"Z test"), // 29
    Text(u"Tool"), // 30
    Text(u"Size"), // 31
    Text(u"Power"), // 32
    Text(u"Value"), // 33
    Text(u"Fix pow 2"), // 34
    Text(u"Fix doubled"), // 35
    Text(u"Projection"), // 36
    Text(u"Screen size"), // 37
    Text(u"FOV"), // 38
    Text(u"Measure screen size"), // 39
    Text(u"Banishing distance"), // 40
    Text(u"Banishing point"), // 41
    Text(u"Export information"), // 42
    Text(u"Position"), // 43
    Text(u"Translation"), // 44
    Text(u"Time"), // 45
    Text(u"Easing"), // 46
    Text(u"Gaze"), // 47
    Text(u"Pingpong"), // 48
    Text(u"x2 Sampling"), // 49
    Text(u"Start exporting"), // 50
    Text(u"Template"), // 51
    Text(u"Format"), // 52
    Text(u"Origin"), // 53
    Text(u"Texture format"), // 54
    Text(u"Texture align"), // 55
    Text(u"Prim Scale"), // 56
    Text(u"Prim Divide"), // 57
    Text(u"Triangle primitive"), // 58
    Text(u"Blend type"), // 59
    Text(u"Output MapD"), // 60
    Text(u"Enable UTF8 encode"), // 61
    Text(u"Use double slash path"), // 62
    Text(u"Enable absolute path"), // 63
    Text(u"Enable reducer"), // 64
    Text(u"Texture size"), // 65
    Text(u"Cutoff alpha"), // 66
    Text(u"Enable alpha channel"), // 67
    Text(u"Enable fix RGB 4 A0"), // 68
    Text(u"Enable primitive attach"), // 69
    Text(u"Enable material attach"), // 70
    Text(u"New"), // 71
    Text(u"Rename"), // 72
    Text(u"Cut"), // 73
    Text(u"Copy"), // 74
    Text(u"Paste"), // 75
    Text(u"Erase"), // 76
    Text(u"Property"), // 77
    Text(u"Folder"), // 78
    Text(u"Composite"), // 79
    Text(u"2D model"), // 80
    Text(u"3D model"), // 81
    Text(u"Movie"), // 82
    Text(u"Sound"), // 83
    Text(u"Set keyframe"), // 84
    Text(u"Insert frame"), // 85
    Text(u"Clear frame"), // 86
    Text(u"Add footage"), // 87
    Text(u"Add layer"), // 88
    Text(u"Image"), // 89
    Text(u"Mask"), // 90
    Text(u"Unprojection"), // 91
    Text(u"Anchor Point"), // 92
    Text(u"All image file (*.png; *.tga; *.jpg; *.bmp)"), // 93
    Text(u"Measure"), // 94
    Text(u"Trn"), // 95
    Text(u"Rot"), // 96
    Text(u"Facing front"), // 97
    Text(u"Resolution"), // 98
    Text(u"Resolution is pow 2"), // 99
    Text(u"Interpolation"), // 100
    Text(u"Offset"), // 101
    Text(u"FPS"), // 102
    Text(u"Clear color"), // 103
    Text(u"Z near"), // 104
    Text(u"Z far"), // 105
    Text(u"Confirm save"), // 106
    Text(u"This project is changed.\nSave this ?"), // 107
    Text(u"Yes"), // 108
    Text(u"No"), // 109
    Text(u"Cancel"), // 110
    Text(u"Help"), // 111
    Text(u"Control help"), // 112
    Text(u"Function help"), // 113
    Text(u"Tutorial"), // 114
    Text(u"Footage property"), // 115
    Text(u"Composite property"), // 116
    Text(u"Depth type"), // 117
    Text(u"Adjust anchor point"), // 118
    Text(u"Return to default"), // 119
    Text(u"Parameter"), // 120
    Text(u"Size(Pixel)"), // 121
    Text(u"Sensitivity(%)"), // 122
    Text(u"Priority depth map resolution"), // 123
    Text(u"Reducer"), // 124
    Text(u"Enable"), // 125
    Text(u"Priority original primitive"), // 126
    Text(u"Variable reduce"), // 127
    Text(u"Param"), // 128
    Text(u"Texture scale"), // 129
    Text(u"Alpha test"), // 130
    Text(u"Alpha blend"), // 131
};

constexpr Text kUiJapaneseTexts[] = {
    Text(u"ファイル"), // 0
    Text(u"ウィンドウ"), // 1
    Text(u"開く"), // 2
    Text(u"保存"), // 3
    Text(u"別名で保存"), // 4
    Text(u"出力"), // 5
    Text(u"プロジェクト設定"), // 6
    Text(u"出力設定"), // 7
    Text(u"ツールボックス"), // 8
    Text(u"タイムライン"), // 9
    Text(u"コンポジットなし"), // 10
    Text(u"プロジェクト"), // 11
    Text(u"基本情報"), // 12
    Text(u"エクスプローラ"), // 13
    Text(u"フッテージ"), // 14
    Text(u"レイヤー"), // 15
    Text(u"処理経過"), // 16
    Text(u"処理中です。"), // 17
    Text(u"しばらくお待ちください。"), // 18
    Text(u"深度マップ"), // 19
    Text(u"逆投影面"), // 20
    Text(u"Cut"), // 21
    Text(u"Copy"), // 22
    Text(u"Paste"), // 23
    Text(u"プレイヤー"), // 24
    Text(u"Rw"), // 25
    Text(u"Play"), // 26
    Text(u"Fw"), // 27
    Text(u"レンダラー"), // 28
    Text(u"Ｚテスト"), // 29
    Text(u"操作"), // 30
    Text(u"サイズ"), // 31
    Text(u"強さ"), // 32
    Text(u"設定値"), // 33
    Text(u"二乗数に固定"), // 34
    Text(u"倍数に固定"), // 35
    Text(u"投影(Projection)"), // 36
    Text(u"画面サイズ"), // 37
    Text(u"FOV"), // 38
    Text(u"サイズ測定"), // 39
    Text(u"焦点距離"), // 40
    Text(u"焦点"), // 41
    Text(u"出力情報"), // 42
    Text(u"位置"), // 43
    Text(u"移動"), // 44
    Text(u"時間"), // 45
    Text(u"Easing"), // 46
    Text(u"Gaze"), // 47
    Text(u"往復移動"), // 48
    Text(u"倍サンプリング"), // 49
    Text(u"出力開始"), // 50
    Text(u"テンプレート"), // 51
    Text(u"フォーマット"), // 52
    Text(u"原点"), // 53
    Text(u"テクスチャ形式"), // 54
    Text(u"テクスチャ境界"), // 55
    Text(u"Primスケール"), // 56
    Text(u"Primスケール分母"), // 57
    Text(u"三角形ポリゴンで出力"), // 58
    Text(u"ブレンドタイプ"), // 59
    Text(u"MapDを出力"), // 60
    Text(u"UTF8エンコードを使用"), // 61
    Text(u"パスにダブルスラッシュを使用"), // 62
    Text(u"絶対パスを使用"), // 63
    Text(u"プリミティブ削減を有効"), // 64
    Text(u"テクスチャサイズ"), // 65
    Text(u"アルファカットオフ"), // 66
    Text(u"アルファチャンネルを有効"), // 67
    Text(u"A0のRGB伸張補正を有効"), // 68
    Text(u"プリミティブ結合を有効"), // 69
    Text(u"マテリアル結合を有効"), // 70
    Text(u"新規作成"), // 71
    Text(u"名前の変更"), // 72
    Text(u"切り取り"), // 73
    Text(u"コピー"), // 74
    Text(u"張り付け"), // 75
    Text(u"削除"), // 76
    Text(u"プロパティ"), // 77
    Text(u"フォルダー"), // 78
    Text(u"コンポジット"), // 79
    Text(u"2Dモデル"), // 80
    Text(u"3Dモデル"), // 81
    Text(u"ムービー"), // 82
    Text(u"サウンド"), // 83
    Text(u"キーフレームの生成"), // 84
    Text(u"空フレームの挿入"), // 85
    Text(u"フレームのクリア"), // 86
    Text(u"フッテージの追加"), // 87
    Text(u"レイヤーの追加"), // 88
    Text(u"イメージ"), // 89
    Text(u"マスク"), // 90
    Text(u"逆投影"), // 91
    Text(u"アンカー"), // 92
    Text(u"すべてのイメージファイル (*.png; *.tga; *.jpg; *.bmp)"), // 93
    Text(u"サイズ測定"), // 94
    Text(u"Trn"), // 95
    Text(u"Rot"), // 96
    Text(u"正面に正対"), // 97
    Text(u"解像度"), // 98
    Text(u"解像度を二乗数に固定"), // 99
    Text(u"補間"), // 100
    Text(u"オフセット"), // 101
    Text(u"FPS"), // 102
    Text(u"背景色"), // 103
    Text(u"Z near"), // 104
    Text(u"Z far"), // 105
    Text(u"保存確認"), // 106
    Text(u"プロジェクトは変更されています。\n保存しますか？"), // 107
    Text(u"はい"), // 108
    Text(u"いいえ"), // 109
    Text(u"キャンセル"), // 110
    Text(u"ヘルプ"), // 111
    Text(u"操作ヘルプ"), // 112
    Text(u"機能ヘルプ"), // 113
    Text(u"チュートリアル"), // 114
    Text(u"フッテージプロパティ"), // 115
    Text(u"コンポジットプロパティ"), // 116
    Text(u"深度タイプ"), // 117
    Text(u"アンカーポイト調整"), // 118
    Text(u"標準値に戻す"), // 119
    Text(u"パラメーター"), // 120
    Text(u"サイズ(ピクセル)"), // 121
    Text(u"感度(%)"), // 122
    Text(u"深度マップの解像度を優先"), // 123
    Text(u"プリミティブ削減"), // 124
    Text(u"有効"), // 125
    Text(u"元のプリミティブを優先"), // 126
    Text(u"動的な頂点削減"), // 127
    Text(u"感度"), // 128
    Text(u"テクスチャスケール"), // 129
    Text(u"αテスト"), // 130
    Text(u"αブレンド"), // 131
};

constexpr Text kToolHintEnglishTexts[] = {
    Text(u"Please configure the [Project settings] of [Screen size] for the first time."), // 0
    Text(u"Pushing the vertices in L click, click Alt + L vertices in the pull."), // 1
    Text(u"Remove the vertices in L click."), // 2
    Text(u"Gets the depth values of vertices in L click."), // 3
    Text(u"Set the depth value of the vertex in L click"), // 4
    Text(u"Adding a vertex in L click, click to close the group in the R."), // 5
    Text(u"To select a vertex in L click, To move a vertex in drag & drop."), // 6
    Text(u"Add a vertex to any line in L click."), // 7
};

constexpr Text kToolHintJapaneseTexts[] = {
    Text(u"最初に[プロジェクト設定]の[画面サイズ]の設定を行ってください。"), // 0
    Text(u"Lクリックで頂点の押し込み、Alt + Lクリックで頂点の引き込み。"), // 1
    Text(u"Lクリックで頂点の情報を削除します。"), // 2
    Text(u"Lクリックで頂点の深度値を取得します。"), // 3
    Text(u"Lクリックで頂点の深度値を設定します。"), // 4
    Text(u"Lクリックで頂点の追加、Rクリックでグループを閉じます。"), // 5
    Text(u"Lクリックのドラッグ＆ドロップで頂点を移動します。"), // 6
    Text(u"Lクリックで対象のライン上に頂点を追加します。"), // 7
};

constexpr Text kTutorialEnglishTexts[] = {
    Text(u"What's this software."), // 0
    Text(u"■Summary"), // 1
    Text(u"This software is realtime 2D to 2.5D modeling tool.Use depthmap for layered images."), // 2
    Text(u"Exportable movie(AVI) or model(Wavefront OBJ) file."), // 3
    Text(u"Preparation for modeling"), // 4
    Text(u"■Preparation of material"), // 5
    Text(u"Prepare the image of your choice.\nRemarks: Better picture of the depth, is easier to effect."), // 6
    Text(u"Example"), // 7
    Text(u"■Separation of each layer"), // 8
    Whole(Written::kTutorialEnglish9), // 9
    Text(u"Supported format is Targa, PNG, JPG and BMP."), // 10
    Text(u"Create new project."), // 11
    Text(u"■First step"), // 12
    Whole(Written::kTutorialEnglish13), // 13
    Text(u"■Screen size"), // 14
    Text(u"Enter the number of pixels, the size of the material became the source image."), // 15
    Text(u"■FOV(Field of view)"), // 16
    Whole(Written::kTutorialEnglish17), // 17
    Text(u"After placing the footage, please do not change. Position will be off."), // 18
    Text(u"■Banishing distance"), // 19
    Whole(Written::kTutorialEnglish20), // 20
    Text(u"Add footage."), // 21
    Text(u"Regist layered images to current composite.\nThat function are two ways."), // 22
    Text(u"■1.Drag & drop target images from Explorer."), // 23
    Text(u"Corresponding footage is automatically generated."), // 24
    Text(u"■2.Add footage and open target image."), // 25
    Whole(Written::kTutorialEnglish26), // 26
    Text(u"Adjust Unprojection plane parameters."), // 27
    Text(u"Adjust the footage's position/direction in 3D world for each."), // 28
    Text(u"■Anchor point(Red)"), // 29
    Text(u"And the axis of rotation, the coordinates of the image in pixels."), // 30
    Text(u"■Distance(Green)"), // 31
    Text(u"Z position of the plane in 3D space."), // 32
    Text(u"※If you place the focal length, the difference between the parallax is equal to 0."), // 33
    Text(u"■Direction(Blue)"), // 34
    Text(u"Angle of rotation."), // 35
    Text(u"■Facing front"), // 36
    Text(u"If you want to always facing front, check. (Rotation is disabled)"), // 37
    Text(u"Before"), // 38
    Text(u"After"), // 39
    Text(u"Supplement the basic operation"), // 40
    Text(u"■Operation of the camera"), // 41
    Whole(Written::kTutorialEnglish42), // 42
    Text(u"■Undo/Redo"), // 43
    Text(u"Editing step, or (undo) Ctrl + Z, you can back or forward in the (redo) Ctrl + Y."), // 44
    Text(u"■Saving the Project"), // 45
    Whole(Written::kTutorialEnglish46), // 46
    Text(u"Editing of the depth map"), // 47
    Text(u"■Select the depth type"), // 48
    Whole(Written::kTutorialEnglish49), // 49
    Text(u"■Edit Points"), // 50
    Whole(Written::kTutorialEnglish51), // 51
    Text(u"■Changing the resolution"), // 52
    Text(u"Resolution of the depth map, edit the value of [Depth map] of [Resolution]."), // 53
    Text(u"■Adding vertex(Prim)"), // 54
    Whole(Written::kTutorialEnglish55), // 55
    Text(u"Supplement of the depth map"), // 56
    Text(u"■Layer"), // 57
    Whole(Written::kTutorialEnglish58), // 58
    Text(u"Only the range specified by the mask image can be edited independently."), // 59
    Text(u"Supplement the Toolbox"), // 60
    Text(u"■Pen"), // 61
    Whole(Written::kTutorialEnglish62), // 62
    Text(u"■Eraser"), // 63
    Whole(Written::kTutorialEnglish64), // 64
    Text(u"■Spoit"), // 65
    Text(u"The extraction of the vertices of the target, the depth value."), // 66
    Text(u"■Setter"), // 67
    Text(u"The vertex set for the depth value was extracted with an eyedropper."), // 68
    Text(u"■VertexAdd(Prim)"), // 69
    Text(u"To add the vertices in L click. Vertices in R click and close the group."), // 70
    Text(u"■VertexMove(Prim)"), // 71
    Text(u"To select a vertex in L click, To move a vertex in drag & drop."), // 72
    Text(u"■VertexInsert(Prim)"), // 73
    Text(u"Add a vertex to any line in L click."), // 74
    Text(u"Export"), // 75
    Text(u"■Output form"), // 76
    Text(u"You can choose the output format (Wavefront OBJ) models and movies (AVI)."), // 77
};

constexpr Text kTutorialJapaneseTexts[] = {
    Text(u"このソフトウェアについて"), // 0
    Text(u"■概要"), // 1
    Whole(Written::kTutorialJapanese2), // 2
    Text(u"ムービー(AVI)またはモデル(Wavefront OBJ)での出力をサポートしています。"), // 3
    Text(u"下準備"), // 4
    Text(u"■イメージ素材の準備"), // 5
    Whole(Written::kTutorialJapanese6), // 6
    Text(u"相性の良い画像の例"), // 7
    Text(u"■イメージのレイヤーごとの分離"), // 8
    Whole(Written::kTutorialJapanese9), // 9
    Text(u"入力形式は、Targa、PNG、JPG、BMPに対応します。"), // 10
    Text(u"プロジェクトの新規作成"), // 11
    Text(u"■最初の手順"), // 12
    Whole(Written::kTutorialJapanese13), // 13
    Text(u"■画面サイズの設定"), // 14
    Text(u"元となったイメージ素材のサイズを、ピクセル単位で入力します。"), // 15
    Text(u"■FOV(画角)の設定"), // 16
    Whole(Written::kTutorialJapanese17), // 17
    Text(u"フッテージ配置後は変更しないでください。位置がずれます。"), // 18
    Text(u"■焦点距離の設定"), // 19
    Whole(Written::kTutorialJapanese20), // 20
    Text(u"フッテージの登録"), // 21
    Text(u"コンポジットに、レイヤー分けされたイメージを登録します。\n登録方法は、２通りあります。"), // 22
    Text(u"■1.デスクトップからドラッグ＆ドロップで登録"), // 23
    Text(u"対応するフッテージは自動的に生成され、同時にコンポジットにも登録されます。"), // 24
    Text(u"■2.フッテージの新規作成とイメージの指定"), // 25
    Whole(Written::kTutorialJapanese26), // 26
    Text(u"フッテージの平面的な奥行き調整"), // 27
    Text(u"フッテージごとに、3D空間上での平面的な位置と角度を指定します。"), // 28
    Text(u"■回転の中心座標(赤枠)"), // 29
    Text(u"回転の軸となる、ピクセル単位でのイメージ座標。"), // 30
    Text(u"■奥行き位置(緑枠)"), // 31
    Text(u"平面の 3D 空間での Z 位置。"), // 32
    Text(u"※焦点距離に置いた場合、視差のズレは 0 になります。"), // 33
    Text(u"■回転角度(青枠)"), // 34
    Text(u"回転角度。"), // 35
    Text(u"■正面に正対"), // 36
    Text(u"常に正面向きにさせる場合は、チェックします。(回転は無効)"), // 37
    Text(u"調整前"), // 38
    Text(u"調整後"), // 39
    Text(u"基本操作の補足"), // 40
    Text(u"■カメラの操作"), // 41
    Whole(Written::kTutorialJapanese42), // 42
    Text(u"■元に戻す/やり直し"), // 43
    Whole(Written::kTutorialJapanese44), // 44
    Text(u"■プロジェクトの保存"), // 45
    Whole(Written::kTutorialJapanese46), // 46
    Text(u"深度マップの編集"), // 47
    Text(u"■深度タイプの選択"), // 48
    Whole(Written::kTutorialJapanese49), // 49
    Text(u"■頂点の編集"), // 50
    Whole(Written::kTutorialJapanese51), // 51
    Text(u"■解像度の変更"), // 52
    Text(u"深度マップの解像度は、[深度マップ]の[解像度]の値を編集します。"), // 53
    Text(u"■頂点の追加(Prim)"), // 54
    Whole(Written::kTutorialJapanese55), // 55
    Text(u"深度マップの補足"), // 56
    Text(u"■レイヤー"), // 57
    Whole(Written::kTutorialJapanese58), // 58
    Text(u"マスクの適用例。マスク画像で指定した範囲のみ、独立して編集できます。"), // 59
    Text(u"ツールボックスの補足"), // 60
    Text(u"■ペン"), // 61
    Whole(Written::kTutorialJapanese62), // 62
    Text(u"■消しゴム"), // 63
    Whole(Written::kTutorialJapanese64), // 64
    Text(u"■スポイト"), // 65
    Text(u"対象の頂点の、奥行き値を抽出します。"), // 66
    Text(u"■セッター"), // 67
    Text(u"スポイトで抽出した奥行き値を頂点に対して設定します。"), // 68
    Text(u"■頂点追加(Prim)"), // 69
    Text(u"Lクリックで頂点の追加、Rクリックで頂点グループを閉じます。"), // 70
    Text(u"■頂点移動(Prim)"), // 71
    Text(u"Lクリックで頂点を選択、ドラッグ＆ドロップで頂点を移動します。"), // 72
    Text(), // 73
    Text(), // 74
    Text(u"エクスポート"), // 75
    Text(u"■出力形式"), // 76
    Text(u"出力形式はムービー(AVI)とモデル(Wavefront OBJ)を選べます。"), // 77
};

constexpr Text kSectionEnglishTexts[] = {
    Text(u"Project setting"), // 0
    Whole(Written::kFunctionHelpEnglish1), // 1
    Text(u"Composite"), // 2
    Whole(Written::kFunctionHelpEnglish3), // 3
    Text(u"Footage"), // 4
    Whole(Written::kFunctionHelpEnglish5), // 5
    Text(u"Footage(Layer)"), // 6
    Whole(Written::kFunctionHelpEnglish7), // 7
    Text(u"Toolbox"), // 8
    Whole(Written::kFunctionHelpEnglish9), // 9
    Text(u"Exporter(Simple movie)"), // 10
    Whole(Written::kFunctionHelpEnglish11), // 11
    Text(u"Exporter(Model)"), // 12
    Whole(Written::kFunctionHelpEnglish13), // 13
};

constexpr Text kSectionJapaneseTexts[] = {
    Text(u"プロジェクト設定"), // 0
    Whole(Written::kFunctionHelpJapanese1), // 1
    Text(u"コンポジット"), // 2
    Whole(Written::kFunctionHelpJapanese3), // 3
    Text(u"フッテージ"), // 4
    Whole(Written::kFunctionHelpJapanese5), // 5
    Text(u"フッテージ(レイヤー)"), // 6
    Whole(Written::kFunctionHelpJapanese7), // 7
    Text(u"ツールボックス"), // 8
    Whole(Written::kFunctionHelpJapanese9), // 9
    Text(u"出力設定(Simple movie)"), // 10
    Whole(Written::kFunctionHelpJapanese11), // 11
    Text(u"出力設定(モデル)"), // 12
    Whole(Written::kFunctionHelpJapanese13), // 13
};

constexpr Text kControlHelpEnglishTexts[] = {
    u"[Camera]"
    u"\n- Shift + Mouse move\n  Translation"
    u"\n- Ctrl + Mouse move\n  Rotation"
    u"\n- Shift + Mouse wheel\n  Zoom"
    u"\n- F11\n  Reset"
    u"\n\n[Depth Brush]"
    u"\n- L Click\n  Push vertex"
    u"\n- Alt + L Click\n  Pull vertex"
    u"\n- L Click\n  Select object"
    u"\n- Alt + L Click\n  Select object(Rev)"
    u"\n\n[Edit]"
    u"\n- Ctrl + Z\n  Undo"
    u"\n- Ctrl + Y\n  Redo"
    u"\n- Ctrl + S\n  Save",
};

constexpr Text kControlHelpJapaneseTexts[] = {
    u"[カメラ]"
    u"\n- Shift + マウス移動\n  移動"
    u"\n- Shift + ホイール\n  ズーム"
    u"\n- Ctrl + マウス移動\n  回転"
    u"\n- F11\n  リセット"
    u"\n\n[深度ブラシ]"
    u"\n- Lクリック\n  頂点押し込み"
    u"\n- Alt + Lクリック\n  頂点引き込み"
    u"\n- Rクリック\n  オブジェクト選択"
    u"\n- Alt + Rクリック\n  オブジェクト選択(逆)"
    u"\n\n[編集]"
    u"\n- Ctrl + Z\n  元に戻す"
    u"\n- Ctrl + Y\n  やり直す"
    u"\n- Ctrl + S\n  保存",
};

constexpr Text kDepthBrushOperationJapaneseTexts[] = {
    Text(u"ペン"), // 0
    Text(u"消しゴム"), // 1
    Text(u"スポイト"), // 2
    Text(u"セッター"), // 3
    Text(u"頂点追加"), // 4
    Text(u"頂点移動"), // 5
};

constexpr Text kLayerPropertyJapaneseTexts[] = {
    Text(u"可視"), // 0
    Text(u"3D"), // 1
    Text(u"シンボル"), // 2
    Text(u"アンカー"), // 3
    Text(u"座標"), // 4
    Text(u"方向"), // 5
    Text(u"回転"), // 6
    Text(u"スケール"), // 7
    Text(u"透過"), // 8
};

constexpr Text kExportPageJapaneseTexts[] = {
    Text(u"Simple movie"), // 0
    Text(u"モデル"), // 1
};

constexpr Text kModelTemplateJapaneseTexts[] = {
    Text(u"カスタム"), // 0
    Text(u"Blender"), // 1
    Text(u"Unity"), // 2
};

constexpr Text kModelOriginJapaneseTexts[] = {
    Text(u"焦点基準"), // 0
    Text(u"カメラ基準"), // 1
};

constexpr Text kModelTextureAlignJapaneseTexts[] = {
    Text(u"NPOT"), // 0
    Text(u"二乗数"), // 1
    Text(u"正方形"), // 2
};

constexpr Text kVertexAddRuleJapaneseTexts[] = {
    Text(u"リスト"), // 0
    Text(u"ストリップ"), // 1
    Text(u"ファン"), // 2
    Text(u"分割"), // 3
};

constexpr Text kModelFileFormatTexts[] = {
    Text(u"Wavefront OBJ"), // 0
};

constexpr Text kModelTextureFileFormatTexts[] = {
    Text(u"PNG"), // 0
    Text(u"Targa"), // 1
};

template <size_t N>
constexpr TextTable Of(const Text (&entries)[N])
{
    return TextTable{entries, uint32_t(N)};
}

} // namespace

const TextTable kUiEnglish = Of(kUiEnglishTexts);
const TextTable kUiJapanese = Of(kUiJapaneseTexts);
const TextTable kToolHintEnglish = Of(kToolHintEnglishTexts);
const TextTable kToolHintJapanese = Of(kToolHintJapaneseTexts);
const TextTable kTutorialEnglish = Of(kTutorialEnglishTexts);
const TextTable kTutorialJapanese = Of(kTutorialJapaneseTexts);
const TextTable kControlHelpEnglish = Of(kControlHelpEnglishTexts);
const TextTable kControlHelpJapanese = Of(kControlHelpJapaneseTexts);
const TextTable kSectionEnglish = Of(kSectionEnglishTexts);
const TextTable kSectionJapanese = Of(kSectionJapaneseTexts);
const TextTable kDepthBrushOperationJapanese = Of(kDepthBrushOperationJapaneseTexts);
const TextTable kLayerPropertyJapanese = Of(kLayerPropertyJapaneseTexts);
const TextTable kExportPageJapanese = Of(kExportPageJapaneseTexts);
const TextTable kModelTemplateJapanese = Of(kModelTemplateJapaneseTexts);
const TextTable kModelOriginJapanese = Of(kModelOriginJapaneseTexts);
const TextTable kModelTextureAlignJapanese = Of(kModelTextureAlignJapaneseTexts);
const TextTable kVertexAddRuleJapanese = Of(kVertexAddRuleJapaneseTexts);
const TextTable kModelFileFormat = Of(kModelFileFormatTexts);
const TextTable kModelTextureFileFormat = Of(kModelTextureFileFormatTexts);

} // namespace Ostrel::Localization::Tables
