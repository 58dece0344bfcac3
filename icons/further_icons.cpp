// The sixteen further images of the set. Each keeps its picture inside the central 17 by 17
// pixels and has index 0 as its background.
#include "icons/icon_grid.h"
#include "icons/icon_lib.h"

#include <cstddef>

namespace {

// A blank page with its top right corner folded over.
constexpr IconGrid kNew = icon_grid(
    // 0 background, 1 black, 2 white
    ".#w", {
        ".......................",
        ".......................",
        ".......................",
        ".....#########.........",
        ".....#wwwwwww##........",
        ".....#wwwwwww#w#.......",
        ".....#wwwwwww#ww#......",
        ".....#wwwwwww#####.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#wwwwwwwwwww#.....",
        ".....#############.....",
        ".......................",
        ".......................",
        ".......................",
    });

// A floppy disk: label in the upper half, shutter with its window along the bottom.
constexpr IconGrid kSave = icon_grid(
    // 0 background, 1 dark grey, 2 pale yellow, 3 white
    ".dyw", {
        ".......................",
        ".......................",
        ".......................",
        "...dddddddddddddddd....",
        "...dyydwwwwwwwwwdyyd...",
        "...dyydwwwwwwwwwdyyd...",
        "...dyydwwwwwwwwwdyyd...",
        "...dyydwwwwwwwwwdyyd...",
        "...dyydwwwwwwwwwdyyd...",
        "...dyydwwwwwwwwwdyyd...",
        "...dyydddddddddddyyd...",
        "...dyyyyyyyyyyyyyyyd...",
        "...dyyyyyyyyyyyyyyyd...",
        "...dyyyyyyyyyyyyyyyd...",
        "...dyyyyyyyyyyyyyyyd...",
        "...dyydddddddddddyyd...",
        "...dyydddddddwwwdyyd...",
        "...dyydddddddwwwdyyd...",
        "...dyydddddddwwwdyyd...",
        "...ddddddddddddddddd...",
        ".......................",
        ".......................",
        ".......................",
    });

// A photographic camera seen at an angle, its lens at the lower right.
constexpr IconGrid kCapture1 = icon_grid(
    // 0 background, 1 black, 2 grey, 3 white, 4 dark blue
    ".#gwb", {
        ".......................",
        ".......................",
        ".......................",
        ".......................",
        ".............###.......",
        ".......gggggg###ggg....",
        "......gwwwwgggggggg....",
        ".....gwgggggggggg#g....",
        "....##############g....",
        "....##############g....",
        "....##ww##########g....",
        "....##############g....",
        "....######ggg#####g....",
        "....#####ww##g####g....",
        "....####gw####g###g....",
        "....####g##b##g###g....",
        "....####g#####g###g....",
        "....#####g###g####.....",
        "....######ggg####......",
        "....############.......",
        ".......................",
        ".......................",
        ".......................",
    });

// A sheet of cells with blue marks and a blue bar, and a yellow disc with an arrow to the right.
constexpr IconGrid kTransfer = icon_grid(
    // 0 background, 1..3 black and near blacks, 4 6 7 8 15 near whites, 5 light grey,
    // 9 dark blue, 10 greyish blue, 11 12 14 near blacks, 13 yellow
    ".#akplqrsbvefyht", {
        ".......................",
        ".......................",
        ".......................",
        "...a###########e.......",
        "...allllllllllle.......",
        "...albbplqqqlrre.......",
        "...albbplqqqlrre.......",
        "...allllllllllle.......",
        "...albbqlrrrlsse.......",
        "...abbbbbbbbbbbe.......",
        "...avvvvvvvvvvve.......",
        "...albbrlsssltte.......",
        "...albbrlsssltffff.....",
        "...alllllllllfyyhyf....",
        "...albbsltttfyyyhhyf...",
        "...albbsltttfhhhhhhf...",
        "...kkkkkkkkkfhhhhhhf...",
        "............fyyyhhyf...",
        ".............fyyhyf....",
        "..............ffff.....",
        ".......................",
        ".......................",
        ".......................",
    });

// A shaded ball, pale at the upper left and black at the lower right, crossed by a stroke that
// runs from its middle out past its upper right edge.
constexpr IconGrid kFreeze = icon_grid(
    // 0 background, 1 grey rim, 2 brown, 3 4 8 9 11 15 pale yellows and whites, 5 olive,
    // 6 10 14 near blacks, 7 gold, 12 13 yellow golds
    ".gnaboxGcdzeYOkf", {
        ".......................",
        ".......................",
        ".......................",
        ".........gYOOG....n....",
        ".......gcccYYOGo.ncn...",
        "......gbddbcYYOGncn....",
        ".....gd..aadcYOncn.....",
        "....gb...feabYncnnz....",
        "....gda..feadncnonz....",
        "...gcdaeffeancnOonzx...",
        "...gYbdeeeencnOGonzx...",
        "...gYcbdaadcnYOGonzk...",
        "...gOYcbbbbnYOGGonxk...",
        "...gOOYYccYYOOGonzxk...",
        "....gGOOYYOOGGonzxk....",
        "....gGGGGGGGGonnzxk....",
        ".....gooooooonzzxk.....",
        "......nnnnnnnzxxk......",
        ".......zzzzzxxkk.......",
        ".........xxkkk.........",
        ".......................",
        ".......................",
        ".......................",
    });

// A printer with a sheet of text standing out of its top, a bar and a yellow light in front.
constexpr IconGrid kPrint = icon_grid(
    // 0 background, 1 dark grey, 2 light grey, 3 white, 4 yellow, 5 mid grey
    ".dlwym", {
        ".......................",
        ".......................",
        ".......................",
        ".......ddddddddd.......",
        ".......dwwwwwwwd.......",
        ".......dwdddddwd.......",
        ".......dwwwwwwwd.......",
        ".......dwdddddwd.......",
        ".......dwwwwwwwd.......",
        "...ddddddddddddddddd...",
        "...dlldwwwwwwwwwdlld...",
        "...dllllllllllllllld...",
        "...dllllllllllllllld...",
        "...dlllllllllmmmmmld...",
        "...dllllllllllllllld...",
        "...dllllllllllllyyld...",
        "...dllllllllllllllld...",
        "...dmmmmmmmmmmmmmmmd...",
        "...ddddddddddddddddd...",
        "....ddddddddddddddd....",
        ".......................",
        ".......................",
        ".......................",
    });

// A page with a folded corner and a magnifying glass over its lower right part.
constexpr IconGrid kPreview = icon_grid(
    // 0 background, 1 dark grey, 2 white, 3 mid grey, 4 light grey, 5 cyan
    ".dwmlc", {
        ".......................",
        ".......................",
        ".......................",
        "....ddddddddd..........",
        "....dwwwwwwwdd.........",
        "....dwwwwwwwdwd........",
        "....dwwwwwwwdddd.......",
        "....dwwwwwwwwwwd.......",
        "....dwwwwwwwwwwd.......",
        "....dwwwwwmmmmwd.......",
        "....dwwwmccllmmd.......",
        "....dwwwmlcllllm.......",
        "....dwwwmllllllm.......",
        "....dwwwmllllllm.......",
        "....dwwwmllllclm.......",
        "....dwwwwmllllmd.......",
        "....dwwwwwmmmmwdd......",
        "....dwwwwwwwwwwddd.....",
        "....dwwwwwwwwwwd.dd....",
        "....dddddddddddd..dd...",
        ".......................",
        ".......................",
        ".......................",
    });

// An arrow bending anticlockwise to the left, above a line solid on the left, dotted on the right.
// The redo picture is its mirror image.
constexpr IconGrid kUndo = icon_grid(
    // 0 background, 1 black
    ".#", {
        ".......................",
        ".......................",
        ".......................",
        ".......................",
        ".......................",
        ".........######........",
        "........########.......",
        ".......###....###......",
        ".......##......##......",
        ".......##......##......",
        "....########...##......",
        ".....######....##......",
        "......####.....##......",
        ".......##......##......",
        "...............##......",
        "...............##......",
        ".......................",
        ".......................",
        "...########.#.#.#.#....",
        ".......................",
        ".......................",
        ".......................",
        ".......................",
    });

// Each row is the matching kUndo row read backwards. For example, kUndo's
// "...########.#.#.#.#...." becomes "....#.#.#.#.########...", so the two grids must change
// together.
constexpr IconGrid kRedo = icon_grid(
    // 0 background, 1 black
    ".#", {
        ".......................",
        ".......................",
        ".......................",
        ".......................",
        ".......................",
        "........######.........",
        ".......########........",
        "......###....###.......",
        "......##......##.......",
        "......##......##.......",
        "......##...########....",
        "......##....######.....",
        "......##.....####......",
        "......##......##.......",
        "......##...............",
        "......##...............",
        ".......................",
        ".......................",
        "....#.#.#.#.########...",
        ".......................",
        ".......................",
        ".......................",
        ".......................",
    });

// Open scissors standing upright: blades crossing above two finger loops.
constexpr IconGrid kCut = icon_grid(
    // 0 background, 1 dark blue, 2 black
    ".b#", {
        ".......................",
        ".......................",
        ".......................",
        "........#.....#........",
        "........##...##........",
        ".........##.##.........",
        ".........##.##.........",
        "..........###..........",
        "..........###..........",
        "..........###..........",
        ".........##.##.........",
        ".........##.##.........",
        "........##...##........",
        ".....bbb.......bbb.....",
        "....bbbbb.....bbbbb....",
        "...bb...bb...bb...bb...",
        "...bb...bb...bb...bb...",
        "...bb...bb...bb...bb...",
        "....bbbbb.....bbbbb....",
        ".....bbb.......bbb.....",
        ".......................",
        ".......................",
        ".......................",
    });

// Two overlapping pages with folded corners and lines of text.
constexpr IconGrid kCopy = icon_grid(
    // 0 background, 1 black, 2 white, 3 dark blue
    ".#wb", {
        ".......................",
        ".......................",
        ".......................",
        "...#######.............",
        "...#wwwww##............",
        "...#wwwww#w#...........",
        "...#wwwww####..........",
        "...#w######w#..........",
        "...#wwwwwbbbbbbbb......",
        "...#w####bwwwwwwbb.....",
        "...#wwwwwbwwwwwwbwb....",
        "...#w####bwwwwwwbbbb...",
        "...#wwwwwbwwwwwwwwwb...",
        "...#w####bwbbbbbbbwb...",
        "...######bwwwwwwwwwb...",
        ".........bwbbbbbbbwb...",
        ".........bwwwwwwwwwb...",
        ".........bwbbbbbbbwb...",
        ".........bwwwwwwwwwb...",
        ".........bbbbbbbbbbb...",
        ".......................",
        ".......................",
        ".......................",
    });

// A clipboard under its clip, with a page of text over its lower right part.
constexpr IconGrid kPaste = icon_grid(
    // 0 background, 1 black, 2 olive, 3 light grey, 4 yellow, 5 dark blue, 6 white
    ".#olybw", {
        ".......................",
        ".......................",
        ".......................",
        "........yyy............",
        "......##y#y##..........",
        "...#############.......",
        "...#o#########o#.......",
        "...#lololololol#.......",
        "...#olololololo#.......",
        "...#lololololol#.......",
        "...#olololbbbbbbbbbb...",
        "...#lololobwwwwwwwwb...",
        "...#olololbwbbbbbbwb...",
        "...#lololobwwwwwwwwb...",
        "...#olololbwbbbbbbwb...",
        "...#lololobwwwwwwwwb...",
        "...#olololbwbbbbbbwb...",
        "...#lololobwwwwwwwwb...",
        "...#olololbwwwwwwwwb...",
        "...#######bbbbbbbbbb...",
        ".......................",
        ".......................",
        ".......................",
    });

// A magnifying glass with a plus sign in its lens. The zoom-out picture differs only inside the
// lens.
constexpr IconGrid kZoomIn = icon_grid(
    // 0 background, 1 light grey, 2 black
    ".l#", {
        ".......................",
        ".......................",
        ".......................",
        ".......#####...........",
        ".....##lllll##.........",
        "....#lllllllll#........",
        "....#llll#llll#........",
        "...#lllll#lllll#.......",
        "...#lllll#lllll#.......",
        "...#lll#####lll#.......",
        "...#lllll#lllll#.......",
        "...#lllll#lllll#.......",
        "....#llll#llll#........",
        "....#lllllllll#........",
        ".....##lllll####.......",
        ".......#####.####......",
        "...............###.....",
        "................###....",
        ".................###...",
        "..................##...",
        ".......................",
        ".......................",
        ".......................",
    });

// Only the vertical stroke of the plus is gone. The row "...#lll#####lll#......." stays as the
// minus, and the handle rows match kZoomIn.
constexpr IconGrid kZoomOut = icon_grid(
    // 0 background, 1 light grey, 2 black
    ".l#", {
        ".......................",
        ".......................",
        ".......................",
        ".......#####...........",
        ".....##lllll##.........",
        "....#lllllllll#........",
        "....#lllllllll#........",
        "...#lllllllllll#.......",
        "...#lllllllllll#.......",
        "...#lll#####lll#.......",
        "...#lllllllllll#.......",
        "...#lllllllllll#.......",
        "....#lllllllll#........",
        "....#lllllllll#........",
        ".....##lllll####.......",
        ".......#####.####......",
        "...............###.....",
        "................###....",
        ".................###...",
        "..................##...",
        ".......................",
        ".......................",
        ".......................",
    });

// A pair of binoculars, eyepieces at the top.
constexpr IconGrid kSearch = icon_grid(
    // 0 background, 1 black, 2 white
    ".#w", {
        ".......................",
        ".......................",
        ".......................",
        ".....####.....####.....",
        ".....#w##.....#w##.....",
        ".....####.....####.....",
        "....######...######....",
        "....#w####...#w####....",
        "....#w########w####....",
        "....#w#####w##w####....",
        "....#w########w####....",
        "....###############....",
        "...########.########...",
        "...#w######.#w######...",
        "...#w######.#w######...",
        "...#w######.#w######...",
        "...#w######.#w######...",
        "...#w######.#w######...",
        "...##wwwww#.##wwwww#...",
        "...########.########...",
        ".......................",
        ".......................",
        ".......................",
    });

// A square speech balloon with a question mark, a shadow and a short tail near its right.
constexpr IconGrid kHelp = icon_grid(
    // 0 background, 1 dark grey, 2 white, 3 mid grey, 4 yellow, 5 blue, 6 light grey
    ".dwmybl", {
        ".......................",
        ".......................",
        ".......................",
        "...ddddddddddddddd.....",
        "...dwwwwwwywwwwwldm....",
        "...dwywwwbbbbwwwldm....",
        "...dwwwwbbwwbbwyldm....",
        "...dwwwwwwwwbbwwldm....",
        "...dwywwwwwbbwwwldm....",
        "...dwwwwwwbbwwywldm....",
        "...dwwwwwwbbwwwwldm....",
        "...dwywwwwwwwywwldm....",
        "...dwwwwwwbbwwwwldm....",
        "...dwwwwwwbbwwywldm....",
        "...dllllllllllllldm....",
        "...ddddddddddwwdddm....",
        "....mmmmmmmmdwwdmmm....",
        ".............dwdm......",
        "..............ddm......",
        "...............dm......",
        ".......................",
        ".......................",
        ".......................",
    });

}  // namespace

// IupImage takes width 23, height 23 and the 23 x 23 = 529 index bytes of kNew. The strings that
// follow give each index used in kNew its colour.
Ihandle* icon_lib_build_new(void) {
    // The palette ".#w" puts '.' at 0, '#' at 1 and 'w' at 2. The outline therefore takes "000 000
    // 000" and the page "255 255 255", while index 0 as "BGCOLOR" shows the colour behind the
    // image.
    return icon_lib_set_attributes("icon_lib_new", IupImage(23, 23, kNew.data()),
                                   "0", "BGCOLOR", "1", "000 000 000", "2", "255 255 255", NULL);
}

// kSave uses four indices, so four colour pairs, 0 to 3, are passed.
Ihandle* icon_lib_build_save(void) {
    // In the row "...dyydwwwwwwwwwdyyd...", 'd' is index 1 ("074 074 074"), 'y' is index 2 ("234
    // 234 142") and 'w' is index 3 ("255 255 255"). These pairs must follow the order of the
    // palette string ".dyw".
    return icon_lib_set_attributes("icon_lib_save", IupImage(23, 23, kSave.data()),
                                   "0", "BGCOLOR", "1", "074 074 074", "2", "234 234 142",
                                   "3", "255 255 255", NULL);
}

// Five indices are used. Index 4 covers a single pixel, the 'b' in row "....####g##b##g###g....".
Ihandle* icon_lib_build_capture1(void) {
    // The pairs follow the palette ".#gwb": '#' is 1 "000 000 000", 'g' is 2 "132 132 132", 'w' is
    // 3 white and 'b' is 4 "000 000 132".
    return icon_lib_set_attributes("icon_lib_capture1", IupImage(23, 23, kCapture1.data()),
                                   "0", "BGCOLOR", "1", "000 000 000", "2", "132 132 132",
                                   "3", "255 255 255", "4", "000 000 132", NULL);
}

// The palette ".#akplqrsbvefyht" has 16 characters, so indices run to 15 and fifteen colour pairs
// follow the background one.
Ihandle* icon_lib_build_transfer(void) {
    // In "...albbplqqqlrre.......", 'a' is index 2 ("020 016 000"), 'l' is index 5 ("204 204 204")
    // and 'b' is index 9 ("000 000 123"). The disc's 'y' is index 13, "255 255 000".
    return icon_lib_set_attributes(
        "icon_lib_transfer", IupImage(23, 23, kTransfer.data()),
        "0", "BGCOLOR", "1", "000 000 000", "2", "020 016 000", "3", "000 000 008",
        "4", "247 255 247", "5", "204 204 204", "6", "247 247 255", "7", "239 239 247",
        "8", "247 255 239", "9", "000 000 123", "10", "136 135 175", "11", "000 008 008",
        "12", "016 004 012", "13", "255 255 000", "14", "008 000 000", "15", "239 247 243", NULL);
}

// This image also uses 16 indices. The palette ".gnaboxGcdzeYOkf" is case sensitive, so 'g' (index
// 1) and 'G' (index 7) are different colours.
Ihandle* icon_lib_build_freeze(void) {
    // The rim 'g' is index 1, "153 150 158", and the stroke's 'n' pixels are index 2, "127 062
    // 032". 'G' is index 7, "187 164 039", and 'Y' is index 12, "255 206 008".
    return icon_lib_set_attributes(
        "icon_lib_freeze", IupImage(23, 23, kFreeze.data()),
        "0", "BGCOLOR", "1", "153 150 158", "2", "127 062 032", "3", "255 239 239",
        "4", "241 239 209", "5", "129 139 079", "6", "004 000 000", "7", "187 164 039",
        "8", "255 255 148", "9", "253 244 188", "10", "017 009 000", "11", "255 255 214",
        "12", "255 206 008", "13", "255 189 008", "14", "002 006 008", "15", "255 255 222", NULL);
}

// The palette ".dlwym" gives six indices, 0 to 5, and each non-background index gets one pair
// below.
Ihandle* icon_lib_build_print(void) {
    // In "...dlllllllllmmmmmld...", 'l' is 2 ("214 214 214") and 'm' is 5 ("165 165 165"). The
    // 'yy' light in "...dllllllllllllyyld..." is index 4, "255 255 074".
    return icon_lib_set_attributes("icon_lib_print", IupImage(23, 23, kPrint.data()),
                                   "0", "BGCOLOR", "1", "074 074 074", "2", "214 214 214",
                                   "3", "255 255 255", "4", "255 255 074", "5", "165 165 165",
                                   NULL);
}

// The palette ".dwmlc" orders its letters differently from kPrint. Here 3 is the mid grey "165 165
// 165" and 4 the light grey "214 214 214", the reverse of kPrint's l and m numbering.
Ihandle* icon_lib_build_preview(void) {
    // 'c' is index 5, "074 255 255", and is used for the glint pixels inside the lens, as in
    // "....dwwwmccllmmd.......".
    return icon_lib_set_attributes("icon_lib_preview", IupImage(23, 23, kPreview.data()),
                                   "0", "BGCOLOR", "1", "074 074 074", "2", "255 255 255",
                                   "3", "165 165 165", "4", "214 214 214", "5", "074 255 255",
                                   NULL);
}

// Only indices 0 and 1 occur in kUndo, so one colour pair stands beside the background.
Ihandle* icon_lib_build_undo(void) {
    // Every '#' of kUndo, in both the arrow and the dotted line, becomes "000 000 000".
    return icon_lib_set_attributes("icon_lib_undo", IupImage(23, 23, kUndo.data()),
                                   "0", "BGCOLOR", "1", "000 000 000", NULL);
}

// This uses the same two-index palette as the undo builder; only the pixel data from kRedo
// differs.
Ihandle* icon_lib_build_redo(void) {
    // Its '#' pixels, including the dotted line that now starts on the left, become "000 000 000".
    return icon_lib_set_attributes("icon_lib_redo", IupImage(23, 23, kRedo.data()),
                                   "0", "BGCOLOR", "1", "000 000 000", NULL);
}

// The palette ".b#" gives 'b' index 1 and '#' index 2, the reverse of the grids where '#' is 1.
Ihandle* icon_lib_build_cut(void) {
    // The finger loops therefore take "000 000 132" and the blades, at index 2, take "000 000
    // 000".
    return icon_lib_set_attributes("icon_lib_cut", IupImage(23, 23, kCut.data()),
                                   "0", "BGCOLOR", "1", "000 000 132", "2", "000 000 000", NULL);
}

// Here 'b' is index 3 under the palette ".#wb", while in kCut it is index 1. Each grid numbers its
// own letters.
Ihandle* icon_lib_build_copy(void) {
    // The back page's '#' is "000 000 000", 'w' is white, and the front page's 'b' outline and
    // text lines are "000 000 132".
    return icon_lib_set_attributes("icon_lib_copy", IupImage(23, 23, kCopy.data()),
                                   "0", "BGCOLOR", "1", "000 000 000", "2", "255 255 255",
                                   "3", "000 000 132", NULL);
}

// The palette ".#olybw" gives seven indices, 0 to 6, all set here.
Ihandle* icon_lib_build_paste(void) {
    // In "...#lololobwwwwwwwwb...", 'l' is 3 ("206 206 206"), 'o' is 2 ("132 132 000"), 'b' is 5
    // ("000 000 132") and 'w' is 6, white. The clip's 'y' is 4, "255 255 000".
    return icon_lib_set_attributes("icon_lib_paste", IupImage(23, 23, kPaste.data()),
                                   "0", "BGCOLOR", "1", "000 000 000", "2", "132 132 000",
                                   "3", "206 206 206", "4", "255 255 000", "5", "000 000 132",
                                   "6", "255 255 255", NULL);
}

// The palette ".l#" gives the lens fill 'l' index 1 and the rim, plus sign and handle '#' index 2.
Ihandle* icon_lib_build_zoom_in(void) {
    // 'l' takes "206 206 206" and '#' takes "000 000 000", so the plus sign in
    // "...#lll#####lll#......." is black on light grey.
    return icon_lib_set_attributes("icon_lib_zoom_in", IupImage(23, 23, kZoomIn.data()),
                                   "0", "BGCOLOR", "1", "206 206 206", "2", "000 000 000", NULL);
}

// This uses the same palette and the same colour pairs as the zoom-in builder, so the two images
// differ only where their grids differ.
Ihandle* icon_lib_build_zoom_out(void) {
    // Index 1 is "206 206 206" and index 2 is "000 000 000", matching icon_lib_build_zoom_in.
    return icon_lib_set_attributes("icon_lib_zoom_out", IupImage(23, 23, kZoomOut.data()),
                                   "0", "BGCOLOR", "1", "206 206 206", "2", "000 000 000", NULL);
}

// kSearch uses the palette ".#w": the binocular bodies are '#' at index 1 and the highlights are
// 'w' at index 2.
Ihandle* icon_lib_build_search(void) {
    // '#' becomes "000 000 000" and 'w' becomes "255 255 255", as in the row
    // "...##wwwww#.##wwwww#...".
    return icon_lib_set_attributes("icon_lib_search", IupImage(23, 23, kSearch.data()),
                                   "0", "BGCOLOR", "1", "000 000 000", "2", "255 255 255", NULL);
}

// The palette ".dwmybl" has seven indices. 'b' draws the question mark and 'y' the small dots in
// the balloon.
Ihandle* icon_lib_build_help(void) {
    // 'd' is 1 ("074 074 074"), 'w' is 2 white, 'm' is 3 ("165 165 165"), 'y' is 4 ("255 255
    // 074"), 'b' is 5 ("074 074 165") and 'l' is 6 ("214 214 214"). The 'm' pixels run down the
    // right edge and along the bottom.
    return icon_lib_set_attributes("icon_lib_help", IupImage(23, 23, kHelp.data()),
                                   "0", "BGCOLOR", "1", "074 074 074", "2", "255 255 255",
                                   "3", "165 165 165", "4", "255 255 074", "5", "074 074 165",
                                   "6", "214 214 214", NULL);
}
