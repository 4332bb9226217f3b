// Resource and control identifiers of Ostrel. The menu is addressed by the name "IDR_MENU1".
#pragma once

#define IDC_LST_SLOTS 1001        // labels of the 82 slots from "unitNo.txt"
#define IDC_RDO_PALETTE1 1002     // "ﾊﾟﾚｯﾄ1": palette choice 0
#define IDC_RDO_PALETTE2 1003     // "ﾊﾟﾚｯﾄ2": palette choice 1
#define IDC_RDO_PALETTE3 1004     // "ﾊﾟﾚｯﾄ3": palette choice 2
#define IDC_BTN_PALETTE 1005      // "ﾊﾟﾚｯﾄ": palette file into the current palette
#define IDC_BTN_BITMAP 1006       // "ﾋﾞｯﾄﾏｯﾌﾟ": bitmap into the current slot
#define IDC_BTN_SAVE_BMP 1007     // "ｾｰﾌﾞBMP": the current slot as a bitmap
#define IDC_BTN_SAVE_BIN 1008     // "ｾｰﾌﾞBIN": the whole unit image file
#define IDC_STATUS_BAR 1010

#define IDM_FILE_UNIT 40001       // "UNIT": open a unit image file
#define IDM_FILE_END 40002        // "END"
