#pragma once
// The kit's line icons: 230 single-colour glyphs drawn from code at any size.
// Every glyph is laid out on a 20 x 20 grid (x right, y down) and scaled to
// the square that fits the rectangle it is painted into; strokes, dots and
// corner roundings are in grid units and scale with the icon.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"

namespace vidid {

// One byte naming an icon; 230 (`None`) and every value above draw nothing.
enum class IconKind : std::uint8_t {
    // Navigation
    Home = 0,
    Search = 1,
    ChevronLeft = 2,
    ChevronRight = 3,
    ChevronUp = 4,
    ChevronDown = 5,
    DoubleChevronLeft = 6,
    DoubleChevronRight = 7,
    ChevronsUpDown = 8,
    ArrowLeft = 9,
    ArrowRight = 10,
    ArrowUp = 11,
    ArrowDown = 12,
    ArrowUpRight = 13,
    ArrowDownLeft = 14,
    CornerDownRight = 15,
    CornerUpLeft = 16,
    ExternalLink = 17,
    DotsHorizontal = 18,
    DotsVertical = 19,
    Move = 20,
    GripVertical = 21,
    GripHorizontal = 22,
    Expand = 23,
    Shrink = 24,
    FullScreen = 25,
    Squares = 26,
    SignIn = 27,
    SignOut = 28,
    Compass = 29,
    // Layout
    Grid = 30,
    SidebarLeft = 31,
    SidebarRight = 32,
    PanelTop = 33,
    PanelBottom = 34,
    SplitHorizontal = 35,
    SplitVertical = 36,
    Columns = 37,
    Rows = 38,
    List = 39,
    ListTree = 40,
    Board = 41,
    Table = 42,
    Layers = 43,
    ZoomIn = 44,
    ZoomOut = 45,
    Crosshair = 46,
    Pin = 47,
    PinOff = 48,
    AppWindow = 49,
    // Files
    Folder = 50,
    FolderOpen = 51,
    FolderPlus = 52,
    File = 53,
    FileText = 54,
    FilePlus = 55,
    FileCode = 56,
    FileAudio = 57,
    FileImage = 58,
    FileArchive = 59,
    FileCheck = 60,
    Download = 61,
    Upload = 62,
    Import = 63,
    Export = 64,
    Save = 65,
    Archive = 66,
    Inbox = 67,
    Clipboard = 68,
    ClipboardCheck = 69,
    Paperclip = 70,
    Link = 71,
    LinkBroken = 72,
    Bookmark = 73,
    // Editing
    Plus = 74,
    Minus = 75,
    Close = 76,
    Undo = 77,
    Redo = 78,
    Copy = 79,
    Duplicate = 80,
    Trash = 81,
    Pencil = 82,
    Scissors = 83,
    Eraser = 84,
    MagicWand = 85,
    Die = 86,
    SplitBox = 87,
    CollapseBox = 88,
    BoxPlus = 89,
    BoxMinus = 90,
    Funnel = 91,
    Sort = 92,
    Refresh = 93,
    AlignLeft = 94,
    AlignCenter = 95,
    AlignRight = 96,
    Text = 97,
    Palette = 98,
    Drop = 99,
    // Media
    Mixer = 100,
    Sliders = 101,
    Waveform = 102,
    LevelBars = 103,
    Play = 104,
    Pause = 105,
    Stop = 106,
    Record = 107,
    SkipBack = 108,
    SkipForward = 109,
    Rewind = 110,
    FastForward = 111,
    Repeat = 112,
    RepeatOnce = 113,
    Shuffle = 114,
    MusicNote = 115,
    Volume = 116,
    VolumeLow = 117,
    Mute = 118,
    Microphone = 119,
    MicrophoneOff = 120,
    Headphones = 121,
    Speaker = 122,
    PianoKeys = 123,
    Metronome = 124,
    AddClip = 125,
    TuningFork = 126,
    MidiSocket = 127,
    CablePlug = 128,
    VideoCamera = 129,
    Camera = 130,
    // Status
    Check = 131,
    Info = 132,
    Warning = 133,
    Alert = 134,
    Eye = 135,
    EyeOff = 136,
    Lock = 137,
    Unlock = 138,
    CheckCircle = 139,
    CloseCircle = 140,
    HelpCircle = 141,
    MinusCircle = 142,
    PlusCircle = 143,
    Prohibited = 144,
    Shield = 145,
    ShieldCheck = 146,
    ShieldAlert = 147,
    Key = 148,
    Fingerprint = 149,
    Verified = 150,
    Loader = 151,
    Hourglass = 152,
    // Technical
    Command = 153,
    Terminal = 154,
    Code = 155,
    Braces = 156,
    Brackets = 157,
    Bug = 158,
    Cpu = 159,
    Memory = 160,
    HardDrive = 161,
    Database = 162,
    Server = 163,
    Usb = 164,
    PowerPlug = 165,
    Route = 166,
    Wifi = 167,
    WifiOff = 168,
    Broadcast = 169,
    Network = 170,
    Branch = 171,
    Commit = 172,
    Fork = 173,
    Binary = 174,
    Matrix = 175,
    LinkedRings = 176,
    // Charts and business
    Pulse = 177,
    TrendUp = 178,
    TrendDown = 179,
    BarChart = 180,
    LineChart = 181,
    PieChart = 182,
    Gauge = 183,
    Percent = 184,
    Dollar = 185,
    Coins = 186,
    Card = 187,
    Receipt = 188,
    Wallet = 189,
    Calculator = 190,
    Scale = 191,
    Briefcase = 192,
    Parcel = 193,
    ShoppingBag = 194,
    // System
    Gear = 195,
    Globe = 196,
    Clock = 197,
    Stopwatch = 198,
    Calendar = 199,
    Sun = 200,
    Moon = 201,
    Monitor = 202,
    Laptop = 203,
    Phone = 204,
    Keyboard = 205,
    Printer = 206,
    Cloud = 207,
    CloudUpload = 208,
    CloudDownload = 209,
    Lightning = 210,
    Power = 211,
    Battery = 212,
    // People and messages
    Bell = 213,
    BellOff = 214,
    Tag = 215,
    Hash = 216,
    Sparkles = 217,
    Star = 218,
    Heart = 219,
    User = 220,
    Users = 221,
    UserPlus = 222,
    Envelope = 223,
    PaperPlane = 224,
    Speech = 225,
    Flag = 226,
    Award = 227,
    Flame = 228,
    LightBulb = 229,
    None = 230,
};

inline constexpr std::uint8_t kIconCount = 230;

// The drawing context of one icon: the square box fitted into the caller's
// rectangle, in pixels.
struct IconBox {
    const gui::Painter* painter = nullptr;
    float origin_x = 0.0f;
    float origin_y = 0.0f;
    float stroke_width = 0.0f;
    gui::Color32 stroke_color;
    float unit = 0.0f;
    gui::Color32 fill_color;
};

// Draws `kind` into `rect` in `colour`; false when the rectangle gives no
// usable box or the kind is no icon. Interface thread only.
bool paint_icon(IconKind kind, const gui::Painter& painter, gui::Rect rect, gui::Color32 colour);
bool paint_icon(std::uint8_t kind, const gui::Painter& painter, gui::Rect rect,
                gui::Color32 colour);

// The square box centred in `rect`: side min(width, height) (the height when
// the width is NaN), unit side / 20, stroke 1.42 units. Nothing when the side
// is not a positive finite number or the box's corner is not finite.
std::optional<IconBox> icon_stroke_geometry(const gui::Painter& painter, gui::Rect rect,
                                            gui::Color32 colour);

// The group painters: each draws the kinds of its range and says whether it
// drew. `paint_icon` tries them in this order.
bool paint_icons_navigation(const IconBox& box, std::uint8_t kind);  // 0-29
bool paint_icons_layout(const IconBox& box, std::uint8_t kind);      // 30-49
bool paint_icons_files(const IconBox& box, std::uint8_t kind);       // 50-73
bool paint_icons_editing(const IconBox& box, std::uint8_t kind);     // 74-99
bool paint_icons_media(const IconBox& box, std::uint8_t kind);       // 100-130
bool paint_icons_status(const IconBox& box, std::uint8_t kind);      // 131-152
bool paint_icons_technical(const IconBox& box, std::uint8_t kind);   // 153-176
bool paint_icons_charts(const IconBox& box, std::uint8_t kind);      // 177-194
bool paint_icons_system(const IconBox& box, std::uint8_t kind);      // 195-212
bool paint_icons_people(const IconBox& box, std::uint8_t kind);      // 213-229

// Drawing primitives in grid units. Open strokes get round caps (dots of
// half the stroke width at both ends) only when the colour is opaque. A
// stroke or fill that would be invisible adds no shape.
using IconPoints = std::span<const gui::Vec2>;
void icon_polyline(const IconBox& box, IconPoints points, float radius);
void icon_outline(const IconBox& box, IconPoints points, float radius);
void icon_fill_polygon(const IconBox& box, IconPoints points, float radius);
void icon_segment(const IconBox& box, float x0, float y0, float x1, float y1, float width);
// Angles in radians, y down: positive angles turn clockwise on screen.
void icon_arc(const IconBox& box, int steps, float cx, float cy, float r, float a0, float a1);
void icon_ellipse_arc(const IconBox& box, int steps, float cx, float cy, float rx, float ry,
                      float a0, float a1);
void icon_ellipse(const IconBox& box, int steps, float cx, float cy, float rx, float ry);
void icon_bezier(const IconBox& box, int steps, float x0, float y0, float x1, float y1, float x2,
                 float y2, float x3, float y3);
void icon_fill_rect(const IconBox& box, float x0, float y0, float x1, float y1, float r);
void icon_rect_inside(const IconBox& box, float x0, float y0, float x1, float y1, float r);
void icon_rect_centred(const IconBox& box, float x0, float y0, float x1, float y1, float r);
// A filled circle of radius max(k units, 0.75 px) and a stroked circle of
// radius k units.
void icon_dot(const IconBox& box, float x, float y, float k);
void icon_ring(const IconBox& box, float x, float y, float k);

// Each inner corner of `points` (every corner when closed) replaced by six
// points on an arc of `radius`, the tangent distance held to 0.45 of the
// shorter edge; straight, folded and degenerate corners stay sharp.
std::vector<gui::Vec2> round_polygon_corners(IconPoints points, bool closed, float radius);
// Grid points to pixels, in place.
void icon_points_to_screen(std::span<gui::Vec2> points, const IconBox& box);
// Strokes pixel points as one open path with the box stroke, with round caps
// when the colour is opaque.
void icon_stroke_points(const IconBox& box, std::vector<gui::Vec2> screen_points);
// The cloud outline (closed, grid units) shared by the cloud icons.
std::vector<gui::Vec2> icon_cloud_points();

}  // namespace vidid
