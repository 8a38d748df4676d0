// Constant tables of Position: single bits, bit scan, pawn, ray, knight and king targets.
#include "engine/Position.h"

// Holds the single shared copy of Position's static tables, so no Position object carries them.
// Each size repeats the class declaration and must change with it.
const u64 Position::BIN[64] = {};
// In the kestrova build lowestSquare picks the entry from the top six bits of a product: bit 0
// alone gives 0x07EDD5E59A4E28C2 >> 58 = 1, so entry 1 is read for square 0.
const int Position::index64[64] = {};
const u64 Position::TARGET_WHITE_V1[64] = {}, Position::TARGET_WHITE_V2[64] = {},
          Position::TARGET_WHITE_V3[64] = {}, Position::TARGET_WHITE_V4[64] = {};
const u64 Position::TARGET_BLACK_V1[64] = {}, Position::TARGET_BLACK_V2[64] = {},
          Position::TARGET_BLACK_V3[64] = {}, Position::TARGET_BLACK_V4[64] = {};
const u64 Position::PAWN_ATTACKS[2][64] = {};
const u64 Position::TARGET_Nx[224] = {}, Position::TARGET_Ex[224] = {}, Position::TARGET_Sx[224] = {},
          Position::TARGET_Wx[224] = {};
const int Position::TARGET_Nx_FROM[64] = {}, Position::TARGET_Nx_TO[64] = {}, Position::TARGET_Ex_FROM[64] = {},
          Position::TARGET_Ex_TO[64] = {};
const int Position::TARGET_Sx_FROM[64] = {}, Position::TARGET_Sx_TO[64] = {}, Position::TARGET_Wx_FROM[64] = {},
          Position::TARGET_Wx_TO[64] = {};
const u64 Position::TARGET_NEx[140] = {}, Position::TARGET_SEx[140] = {}, Position::TARGET_SWx[140] = {},
          Position::TARGET_NWx[140] = {};
const int Position::TARGET_NEx_FROM[64] = {}, Position::TARGET_NEx_TO[64] = {}, Position::TARGET_SEx_FROM[64] = {},
          Position::TARGET_SEx_TO[64] = {};
const int Position::TARGET_SWx_FROM[64] = {}, Position::TARGET_SWx_TO[64] = {}, Position::TARGET_NWx_FROM[64] = {},
          Position::TARGET_NWx_TO[64] = {};
const u64 Position::KN_TARGET3x[336] = {};
const int Position::KN_TARGET3x_FROM[64] = {}, Position::KN_TARGET3x_TO[64] = {};
const u64 Position::K_TARGET2x[420] = {};
const int Position::K_TARGET2x_FROM[64] = {}, Position::K_TARGET2x_TO[64] = {};
// With a8 as bit 0, entry 0 covers bits 0 to 7 (rank 8) and entry 1 bits 56 to 63 (rank 1).
const u64 Position::promotionRow[2] = {0x00000000000000FFULL, 0xFF00000000000000ULL};
// 12 is both black rights (4 + 8), 3 both white ones (1 + 2).
const u16 Position::castlingR1[2] = {12, 3};
