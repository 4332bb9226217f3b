// Resource and control identifiers of Hadrex. The menu is addressed by the name
// "IDR_MENU1", the dialog template by the name "IDD_DIALOG1".
#pragma once

// Loader buttons and the edit boxes that show each one's file.
#define IDC_BTN_ATTACK 1002       // "attack": 256 x 232 bitmap
#define IDC_BTN_WAIT 1003         // "wait": 256 x 256 bitmap, the main sheet in SPR mode
#define IDC_EDT_ATTACK 1004
#define IDC_EDT_WAIT 1005
#define IDC_EDT_FACE 1006
#define IDC_BTN_FACE 1007         // "face": 32 x 48 bitmap
#define IDC_BTN_OUTPUT 1018       // "SPR(SP2)出力": write the output file
#define IDC_EDT_UP2 1019          // palette file of slot 1
#define IDC_EDT_UP3 1020          // slot 2
#define IDC_EDT_UP4 1021          // slot 3
#define IDC_BTN_UP2 1022          // "Up2": palette file into slot 1
#define IDC_BTN_UP3 1023          // slot 2
#define IDC_EDT_UP5 1024          // slot 4
#define IDC_BTN_UP4 1025          // slot 3
#define IDC_BTN_UP5 1026          // slot 4
#define IDC_EDT_UP6 1027          // slot 5
#define IDC_EDT_UP7 1028          // slot 6
#define IDC_EDT_UP8 1029          // slot 7
#define IDC_EDT_FP2 1030          // palette file of slot 9
#define IDC_EDT_FP3 1031          // slot 10
#define IDC_EDT_FP4 1032          // slot 11
#define IDC_EDT_FP5 1033          // slot 12
#define IDC_EDT_FP6 1034          // slot 13
#define IDC_EDT_FP7 1035          // slot 14
#define IDC_EDT_FP8 1036          // slot 15
#define IDC_BTN_UP6 1037          // slot 5
#define IDC_BTN_UP7 1038          // slot 6
#define IDC_BTN_UP8 1039          // slot 7
#define IDC_BTN_FP2 1040          // "Fp2": palette file into slot 9
#define IDC_BTN_FP3 1041          // slot 10
#define IDC_BTN_FP4 1042          // slot 11
#define IDC_BTN_FP5 1043          // slot 12
#define IDC_BTN_FP6 1044          // slot 13
#define IDC_BTN_FP7 1045          // slot 14
#define IDC_BTN_FP8 1046          // slot 15
#define IDC_RDO_SPR 1048          // "SPR" mode
#define IDC_RDO_SP2 1049          // "SP2" mode
#define IDC_EDT_SP2BMP 1050
#define IDC_BTN_SP2BMP 1052       // "SP2bmp": 256 x 256 bitmap, the main sheet in SP2 mode
#define IDC_GRP_MODE (-1)         // frame around the mode buttons

#define IDC_STATUS_BAR 1027       // a child of the main window, so it may share 1027 with a dialog control

#define IDM_FILE_END 40001
