#pragma once
// Resource ids of the setup program: the wizard's dialog template, its
// items, its pictures and the program icon.

#define IDR_MAINFRAME 128
#define IDD_SETUP_DIALOG 102

#define IDB_BACKGROUND 130
#define IDB_BUTTON_NORMAL 131
#define IDB_BUTTON_DOWN 132
#define IDB_BUTTON_HOVER 133
#define IDB_CLOSE_NORMAL 134
#define IDB_CLOSE_HOVER 135
#define IDB_CLOSE_DISABLED 136
#define IDB_CHECK_UNCHECKED 142
#define IDB_CHECK_CHECKED 143

#define IDC_START 1000
#define IDC_HEADING 1001
#define IDC_BODY 1002
#define IDC_PROGRESS 1003
#define IDC_CLOSE 1004
#define IDC_TITLE 1005
#define IDC_LAUNCH 1008
