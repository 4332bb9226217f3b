// Control identifiers of Corvane's four unit edit pages. The templates are addressed by
// the names "IDD_DIALOG2" (character), "IDD_DIALOG3" (job), "IDD_DIALOG4" (placement)
// and "IDD_DIALOG5" (raw bytes).
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)  // labels and group boxes
#endif

// Character page: bytes 00h-07h.
#define IDC_CHK_ALLY_AFTER_BATTLE 1007   // 01h bit 10h
#define IDC_CHK_INHERIT_GUEST_DATA 1008  // 01h bit 08h
#define IDC_CHK_STATUS_HIDDEN 1009       // 01h bit 04h
#define IDC_CHK_SEX_UNKNOWN_02 1010      // 01h bit 02h
#define IDC_CHK_GUEST_MARKER 1011        // 01h bit 01h
#define IDC_CMB_CHARACTER 1012           // 00h
#define IDC_CMB_SEX 1013                 // 01h bits 7-5
#define IDC_CMB_NAME 1014                // 02h
#define IDC_CMB_BIRTH_MONTH 1015         // 04h
#define IDC_CMB_BIRTH_DAY 1016           // 05h
#define IDC_EDT_LEVEL 1017               // 03h
#define IDC_EDT_BRAVE 1018               // 06h
#define IDC_EDT_FAITH 1019               // 07h

// Job page: bytes 08h-16h.
#define IDC_CMB_REACHED_JOB 1020       // 08h
#define IDC_CMB_JOB 1021               // 0Ah
#define IDC_CMB_SECONDARY_ACTION 1022  // 0Bh
#define IDC_CMB_REACTION 1023          // 0Ch-0Dh
#define IDC_CMB_SUPPORT 1024           // 0Eh-0Fh
#define IDC_CMB_MOVEMENT 1025          // 10h-11h
#define IDC_CMB_HEAD 1026              // 12h
#define IDC_CMB_BODY 1027              // 13h
#define IDC_CMB_ACCESSORY 1028         // 14h
#define IDC_CMB_RIGHT_HAND 1029        // 15h
#define IDC_CMB_LEFT_HAND 1030         // 16h
#define IDC_EDT_JOB_LEVEL 1031         // 09h

// Placement page: bytes 17h-1Fh.
#define IDC_CHK_APPEARS 1032                // 18h bit 80h
#define IDC_CHK_RANDOM_APPEARANCE 1033      // 18h bit 40h
#define IDC_CHK_PLACEMENT_UNKNOWN_20 1034   // 18h bit 20h
#define IDC_CHK_ENEMY 1035                  // 18h bit 10h
#define IDC_CHK_CONTROLLABLE 1036           // 18h bit 08h
#define IDC_CHK_UNCONSCIOUS 1037            // 18h bit 04h
#define IDC_CHK_PLACEMENT_UNKNOWN_02 1038   // 18h bit 02h
#define IDC_CHK_PLACEMENT_UNKNOWN_01 1039   // 18h bit 01h
#define IDC_EDT_X 1040                      // 19h
#define IDC_EDT_Y 1041                      // 1Ah
#define IDC_EDT_OPAQUE_1C 1042              // 1Ch
#define IDC_EDT_GIL 1043                    // 1Fh
#define IDC_CMB_UNION 1044                  // 17h
#define IDC_CMB_DIRECTION 1045              // 1Bh
#define IDC_CMB_FORCED_ACTION 1046          // 1Dh
#define IDC_CMB_TROPHY_ITEM 1047            // 1Eh, sorted

// Raw byte page: bytes 20h-27h, a decimal field and a hexadecimal view each.
#define IDC_EDT_RAW_20 1048
#define IDC_EDT_RAW_21 1049
#define IDC_EDT_RAW_22 1050
#define IDC_EDT_RAW_23 1051
#define IDC_EDT_RAW_24 1052
#define IDC_EDT_RAW_25 1053
#define IDC_EDT_RAW_26 1054
#define IDC_EDT_RAW_27 1055
#define IDC_EDT_HEX_20 1056
#define IDC_EDT_HEX_21 1057
#define IDC_EDT_HEX_22 1058
#define IDC_EDT_HEX_23 1059
#define IDC_EDT_HEX_24 1060
#define IDC_EDT_HEX_25 1061
#define IDC_EDT_HEX_26 1062
#define IDC_EDT_HEX_27 1063
