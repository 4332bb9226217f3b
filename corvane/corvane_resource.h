// Resource and control identifiers of Corvane. The menu and the dialog templates are
// addressed by their names: "IDR_MENU1" and "IDD_DIALOG1" (frame) to "IDD_DIALOG7".
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)  // labels and group boxes
#endif

// The dialogs' font beside "MS UI Gothic" 10 pt (the resource compiler sees no wingdi.h).
#define IDF_FONT_WEIGHT 400    // FW_NORMAL
#define IDF_FONT_CHARSET 0x80  // SHIFTJIS_CHARSET

// Menu "IDR_MENU1"
#define IDM_FILE_OPEN 40001            // "ファイルを開く"
#define IDM_FILE_EXIT 40002            // "アプリケーションの終了"
#define IDM_SETTINGS_FILE_CHECK 40005  // "ファイルチェック"

#define IDC_STATUS_BAR 200

// Frame "IDD_DIALOG1"
#define IDC_TAB_LIST_PAGES 1001    // "ユニット一覧", "ジョブ一覧"
#define IDC_TAB_EDIT_PAGES 1002    // "01" to "04"
#define IDC_CMB_EVENT 1003         // event list, 512 rows
#define IDC_CMB_MAP 1004           // map list, 120 rows
#define IDC_LST_SLOT 1005          // slot list, 16 rows
#define IDC_BTN_WRITE_BACK 1006    // "イメージを更新"
#define IDC_BTN_QUICK_SETUP 1096   // "簡易設定"

// Unit list page "IDD_DIALOG6": the character of slot k in IDC_EDT_UNIT_01 + k.
#define IDC_EDT_UNIT_01 1064
#define IDC_EDT_UNIT_02 1065
#define IDC_EDT_UNIT_03 1066
#define IDC_EDT_UNIT_04 1067
#define IDC_EDT_UNIT_05 1068
#define IDC_EDT_UNIT_06 1069
#define IDC_EDT_UNIT_07 1070
#define IDC_EDT_UNIT_08 1071
#define IDC_EDT_UNIT_09 1072
#define IDC_EDT_UNIT_10 1073
#define IDC_EDT_UNIT_11 1074
#define IDC_EDT_UNIT_12 1075
#define IDC_EDT_UNIT_13 1076
#define IDC_EDT_UNIT_14 1077
#define IDC_EDT_UNIT_15 1078
#define IDC_EDT_UNIT_16 1079

// Job list page "IDD_DIALOG7": the job of slot k in IDC_EDT_JOB_01 + k.
#define IDC_EDT_JOB_01 1080
#define IDC_EDT_JOB_02 1081
#define IDC_EDT_JOB_03 1082
#define IDC_EDT_JOB_04 1083
#define IDC_EDT_JOB_05 1084
#define IDC_EDT_JOB_06 1085
#define IDC_EDT_JOB_07 1086
#define IDC_EDT_JOB_08 1087
#define IDC_EDT_JOB_09 1088
#define IDC_EDT_JOB_10 1089
#define IDC_EDT_JOB_11 1090
#define IDC_EDT_JOB_12 1091
#define IDC_EDT_JOB_13 1092
#define IDC_EDT_JOB_14 1093
#define IDC_EDT_JOB_15 1094
#define IDC_EDT_JOB_16 1095
