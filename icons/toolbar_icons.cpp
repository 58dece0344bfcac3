// The images that the toolbar shows (open, connect, configure and its inactive variant, detect)
// and the capture pair.
#include "icons/icon_grid.h"
#include "icons/icon_lib.h"

#include <cstddef>

namespace {

// An open folder: chequered back, olive front flap, grey arrow above, grey shadow below.
constexpr IconGrid kOpen = icon_grid(
    // 0 background, 1 black, 2 yellow, 3 white, 4 grey, 5 olive
    ".#ywgo", {
        ".......................",
        ".......................",
        ".............gggg......",
        "............gg..gg.....",
        "...........gg....gg....",
        "...........gg...ggggg..",
        "...........gg....ggg...",
        "...#####...g......g....",
        "..#wywyw#########......",
        "..#ywywywywywywy#......",
        "..#wywywywywywyw#......",
        "..#ywywywywywywy#......",
        "..#wywy###############.",
        "..#ywyw#ooooooooooooo#.",
        "..#wyw#ooooooooooooo#..",
        "..#ywy#ooooooooooooo#..",
        "..#wy#ooooooooooooo#...",
        "..#yw#ooooooooooooo#...",
        "..#w#ooooooooooooo#....",
        "..#################....",
        "...ggggggggggggggg.....",
        ".......................",
        ".......................",
    });

// A video camera from the side: handle on top, lens to the right, stand below, three colour marks.
constexpr IconGrid kConnect = icon_grid(
    // 0 black, 1 blue, 2 green, 3 grey, 4 silver, 5 red, 6 background, 7 white
    "#bngsr.w", {
        ".......................",
        ".......................",
        ".......................",
        ".......................",
        ".....########..........",
        ".....#gggggg#..........",
        ".....#......#.....###..",
        "..##############.##sw#.",
        "..#wwwwwwwwwwww##ssss#.",
        "..#ssssssssssss#ggggs#.",
        "..#srrsnnsbbsss#ggggg#.",
        "..#srrsnnsbbsss#ggggg#.",
        "..#ssssssssssss#ggggg#.",
        "..#ssssssssssss#ggggg#.",
        "..#gggggggggggg##gggg#.",
        "..###############.##g#.",
        ".......#gg#.......###..",
        ".......#gg#............",
        "....#gggggggg#.........",
        "....##########.........",
        ".......................",
        ".......................",
        ".......................",
    });

// A shaded disc, light at the top and dark at the lower right, with a white play triangle.
constexpr IconGrid kCapture = icon_grid(
    // the digits and A..I are indices 0..19 (A = 10, B = 12, ..., I = 19); '.' is index 11, the
    // background; 5 is the white triangle
    "0123456789A.BCDEFGHI", {
        ".........44D7B.........",
        "......GGG44D7B1CC......",
        ".....GGG44D77B1C66.....",
        "....GGGG4DD7B11C6AA....",
        "...GGGG44D77B1CC6A22...",
        "..GGG444DD7BB1C6AA2FE..",
        ".GGG444D577B11C6A22FE8.",
        ".4444DDD55BB1C66A2FE8I.",
        ".4DDDD7755551C6AA2FE8I.",
        "DDD7777755555C6A2FE8I33",
        "777BBBBB555555522FE8I39",
        "BBBBB111555555555E8I399",
        "111111CC5555555FE8I399H",
        "CCCCCCC6555552FF88I39H0",
        ".666666655552FEE8I39HH.",
        ".66AAAAA552FFE88I39HH0.",
        ".AAAA2225FFEE8II399H00.",
        "..2222FFFEE88I339HH00..",
        "...FFFEEE88II399HH00...",
        "....E888III3399HH00....",
        ".....III33399HH000.....",
        "......33999HH0000......",
        ".........HHH00.........",
    });

// The outline of a capital D, two pixels wide.
constexpr IconGrid kDetect = icon_grid(
    // 0 background, 1 pink; indices 2..19 are in the palette but unused
    ".#abcdefghijklmnopqr", {
        ".......................",
        ".......................",
        ".......................",
        ".....#########.........",
        ".....###########.......",
        ".....##......####......",
        ".....##........##......",
        ".....##.........##.....",
        ".....##.........##.....",
        ".....##..........##....",
        ".....##..........##....",
        ".....##..........##....",
        ".....##..........##....",
        ".....##..........##....",
        ".....##.........##.....",
        ".....##.........##.....",
        ".....##........##......",
        ".....##......####......",
        ".....###########.......",
        ".....#########.........",
        ".......................",
        ".......................",
        ".......................",
    });

// A cogwheel, yellow above and olive below, with a bolt standing in its hub.
constexpr IconGrid kConfigure = icon_grid(
    // 0 black, 1 olive, 2 grey, 3 silver, 4 background, 5 yellow, 6 white
    "#ogs.yw", {
        ".......................",
        ".........#####.........",
        ".........#www#.........",
        ".....#...#wyy#...#.....",
        "....#w#..#wyy#..#y#....",
        "...#wyw##wyyyy##yyy#...",
        "....#wywwyyyyyyyyy#....",
        ".....#wyy#####yyy#.....",
        ".....#wy#gsssg#yo#.....",
        ".####wy#gswsssg#oo####.",
        ".#wwwyy#ggggggg#ooooo#.",
        ".#wyyyy#..sgg..#ooooo#.",
        ".#wyyyy#..ggg..#ooooo#.",
        ".####yy#..sgg..#oo####.",
        ".....#yy#.ggg.#oo#.....",
        ".....#yyy#####ooo#.....",
        "....#yyyoooooooooo#....",
        "...#yyy##ooooo##ooo#...",
        "....#y#..#ooo#..#o#....",
        ".....#...#ooo#...#.....",
        ".........#ooo#.........",
        ".........#####.........",
        ".......................",
    });

}  // namespace

// Builds the open-folder picture and registers it under icon_lib_open. Each attribute name is a
// palette index, the position of a pixel's character in kOpen's key: "0" colours every '.', and
// "2" colours every 'y', so yellow 255 255 000 fills the y squares of the chequer.
Ihandle* icon_lib_build_open(void) {
    // Index 0 set to BGCOLOR gives the '.' pixels the control's background colour; 23 by 23
    // matches kIconSize, so IupImage reads exactly the 529 indices that icon_grid wrote.
    return icon_lib_set_attributes(
        "icon_lib_open", IupImage(23, 23, kOpen.data()),
        "0", "BGCOLOR", "1", "000 000 000", "2", "255 255 000", "3", "255 255 255",
        "4", "128 128 128", "5", "132 132 000", NULL);
}

// The camera's key puts '.' at position 6, so the background is index 6 here, not 0, and index 0
// is black. Reordering a key renumbers every pixel, so these pairs must be renumbered with it.
Ihandle* icon_lib_build_connect(void) {
    return icon_lib_set_attributes(
        "icon_lib_connect", IupImage(23, 23, kConnect.data()),
        "0", "0 0 0", "1", "0 0 255", "2", "0 255 0", "3", "128 128 128", "4", "192 192 192",
        "5", "255 0 0", "6", "BGCOLOR", "7", "255 255 255", NULL);
}

// Creates two images from the one kCapture grid, so they share every pixel index and differ only
// in palette. The first result is dropped, so that image is reachable only through its handle
// icon_lib_capture; the function gives the inactive image.
Ihandle* icon_lib_build_capture(void) {
    // In the key "0123456789A.BCDEFGHI" the '.' sits at index 11 and shifts every letter after it
    // by one, so 'A' is 10 but 'B' is 12 and 'I' is 19; hence "11" is BGCOLOR, "5" is the white
    // triangle and red shades fill the rest.
    icon_lib_set_attributes(
        "icon_lib_capture", IupImage(23, 23, kCapture.data()),
        "0", "120 18 25", "1", "242 146 153", "2", "232 83 94", "3", "184 26 36",
        "4", "251 203 207", "5", "255 255 255", "6", "236 115 123", "7", "244 175 179",
        "8", "221 31 45", "9", "157 23 32", "10", "236 101 110", "11", "BGCOLOR",
        "12", "244 160 168", "13", "236 129 136", "14", "244 190 194", "15", "228 45 57",
        "16", "228 72 82", "17", "252 214 212", "18", "136 20 28", "19", "200 29 42", NULL);
    // The inactive palette gives every shade the same 96 96 96, which flattens the disc to one
    // dark grey, keeps the triangle apart as 192 192 192 and keeps index 11 as background, so the
    // outline is unchanged.
    return icon_lib_set_attributes(
        "icon_lib_capture_inactive", IupImage(23, 23, kCapture.data()),
        "0", "96 96 96", "1", "96 96 96", "2", "96 96 96", "3", "96 96 96", "4", "96 96 96",
        "5", "192 192 192", "6", "96 96 96", "7", "96 96 96", "8", "96 96 96", "9", "96 96 96",
        "10", "96 96 96", "11", "BGCOLOR", "12", "96 96 96", "13", "96 96 96", "14", "96 96 96",
        "15", "96 96 96", "16", "96 96 96", "17", "96 96 96", "18", "96 96 96", "19", "96 96 96",
        NULL);
}

// kDetect uses only '.' (index 0, the background) and '#' (index 1, pink 242 146 153); indices 2
// to 19 get colours that no pixel selects. The list is the capture palette with 0 and 11
// exchanged, following where '.' sits in each key.
Ihandle* icon_lib_build_detect(void) {
    return icon_lib_set_attributes(
        "icon_lib_detect", IupImage(23, 23, kDetect.data()),
        "0", "BGCOLOR", "1", "242 146 153", "2", "232 83 94", "3", "184 26 36",
        "4", "251 203 207", "5", "255 255 255", "6", "236 115 123", "7", "244 175 179",
        "8", "221 31 45", "9", "157 23 32", "10", "236 101 110", "11", "120 18 25",
        "12", "244 160 168", "13", "236 129 136", "14", "244 190 194", "15", "228 45 57",
        "16", "228 72 82", "17", "252 214 212", "18", "136 20 28", "19", "200 29 42", NULL);
}

// In kConfigure's key '.' is at position 4, so index 4 is the background here. As with capture,
// the active image is kept only under its handle, and the inactive one is given back.
Ihandle* icon_lib_build_configure(void) {
    icon_lib_set_attributes(
        "icon_lib_configure", IupImage(23, 23, kConfigure.data()),
        "0", "0 0 0", "1", "132 132 0", "2", "132 132 132", "3", "198 198 198", "4", "BGCOLOR",
        "5", "255 255 0", "6", "255 255 255", NULL);
    // Dimmed palette: the black outline and olive lower half both become 96 96 96, yellow and
    // white both become 192 192 192, and the bolt's grey and silver keep their active values, so
    // the bolt looks the same in both images.
    return icon_lib_set_attributes(
        "icon_lib_configure_inactive", IupImage(23, 23, kConfigure.data()),
        "0", "96 96 96", "1", "96 96 96", "2", "132 132 132", "3", "198 198 198", "4", "BGCOLOR",
        "5", "192 192 192", "6", "192 192 192", NULL);
}
