// Resource and control identifiers of Discpin. The menu is addressed by the name "IDR_MENU1".
#pragma once

#define IDC_BTN_IMAGE 1001        // "IMG": open the image
#define IDC_BTN_FILE 1002         // "FILE": open the file to place
#define IDC_BTN_COPY_SECTOR 1003  // "▽": typed sector -> write sector
#define IDC_BTN_WRITE 1004        // "書": write the file into the image
#define IDC_STATUS_BAR 1010
#define IDC_LST_SECTORS 1011      // lines of "LBAリスト.txt"
#define IDC_EDT_FIELD 0           // every edit field

#define IDM_FILE_END 40001
