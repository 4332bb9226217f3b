// Resource and control identifiers of Sprelay. The menu is addressed by the name "IDR_MENU1".
#pragma once

#define IDC_LST_SPRITES 1001        // lines of "Ferrolist.txt", one per list position
#define IDC_BTN_IMAGE 1002          // "IMG": open the image
#define IDC_BTN_SPRITE 1003         // "SPR": open the sprite file
#define IDC_BTN_TARGET_EDIT 1004    // "△": allow or stop editing the target sector
#define IDC_BTN_APPLY_TARGET 1005   // "▽": apply the target sector to the selected entry
#define IDC_BTN_WRITE 1006          // "書き込み": write the sprite into the image
#define IDC_EDT_TARGET_SECTOR 1007  // the typed target sector
#define IDC_STATUS_BAR 1010
#define IDC_EDT_FIELD 0             // every other edit field

#define IDM_FILE_END 40001
