; The Windows installer, dravik-setup-x64.exe, built by scripts/package-windows:
;   makensis -DVERSION=0.1.0 -DSTAGE=folder -DOUTFILE=dravik-setup-x64.exe dravik.nsi
; STAGE holds what is installed: dravik.exe, dravik-convert.exe, README.md,
; survey.txt, WINDOWS.txt and dravik-prompt.cmd.
;
; Installs for the current user without administrator rights (in the user's
; Programs folder, registered under HKCU), or for all users when run with them
; (Program Files, HKLM); /CurrentUser and /AllUsers choose, /S installs
; silently. The Start menu gets the window, a command prompt in which
; dravik-convert runs, and the how-to; the uninstaller is listed among the
; system's programs. Texts in English, or in Japanese on a Japanese Windows.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined"
!endif

!define PRODUCT "Dravik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dravik"
!define PRODUCT_KEY "Software\Dravik"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

; The install mode: per user unless the installer runs with administrator rights.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ABORTWARNING
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\dravik.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\WINDOWS.txt"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: the language of a Windows in neither language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

; The Start menu's entries, in the installer's language.
LangString LinkWindow ${LANG_ENGLISH} "Dravik"
LangString LinkWindow ${LANG_JAPANESE} "Dravik"
LangString LinkPrompt ${LANG_ENGLISH} "Dravik command prompt"
LangString LinkPrompt ${LANG_JAPANESE} "Dravik コマンド プロンプト"
LangString LinkHowTo ${LANG_ENGLISH} "How to use Dravik"
LangString LinkHowTo ${LANG_JAPANESE} "Dravik の使い方"
LangString LinkPromptComment ${LANG_ENGLISH} "A command prompt in which dravik-convert runs"
LangString LinkPromptComment ${LANG_JAPANESE} "dravik-convert を実行できるコマンド プロンプト"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "The Dravik developers"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Dravik" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\dravik.exe"
  File "${STAGE}\dravik-convert.exe"
  File "${STAGE}\dravik-prompt.cmd"
  File "${STAGE}\README.md"
  File "${STAGE}\WINDOWS.txt"
  File "${STAGE}\survey.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu. The prompt (dravik-prompt.cmd) puts the program's folder on
  ; its PATH and starts in the user's folder.
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(LinkWindow).lnk" "$INSTDIR\dravik.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(LinkPrompt).lnk" "$SYSDIR\cmd.exe" \
    '/k "$INSTDIR\dravik-prompt.cmd"' "$SYSDIR\cmd.exe" 0 SW_SHOWNORMAL "" "$(LinkPromptComment)"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(LinkHowTo).lnk" "$INSTDIR\WINDOWS.txt"

  ; Where it is and how it was installed, for a later installer and the uninstaller.
  WriteRegStr SHCTX "${PRODUCT_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${PRODUCT_KEY}" "InstallMode" "$MultiUser.InstallMode"
  ; The entry in the system's list of programs.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Dravik developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dravik.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Removes what the installer put in place, by name: a file the user saved in
; the program's folder stays, and so does the folder then.
Section "Uninstall"
  Delete "$INSTDIR\dravik.exe"
  Delete "$INSTDIR\dravik-convert.exe"
  Delete "$INSTDIR\dravik-prompt.cmd"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\WINDOWS.txt"
  Delete "$INSTDIR\survey.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The entries of either language the installer may have run in.
  Delete "$SMPROGRAMS\${PRODUCT}\*.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${PRODUCT_KEY}"
SectionEnd
