; Tessarin's Windows installer, built by the `installer` target of the Windows build:
;   makensis -DVERSION=1.1 -DVERSION4=1.1.0.0 -DGUI_EXE=... -DCLI_EXE=... -DREADME=... -DOUTFILE=... tessarin.nsi
; A 64-bit installer: the programs are 64-bit, and CPack's NSIS generator writes a 32-bit stub.
;
; It installs for all users (Program Files, the Start menu, the Explorer entry, the uninstaller's
; entry under Apps), except "Send to", which Windows keeps per user only: that shortcut goes to the
; installing user's own folder, and its path is kept in the uninstaller's registry key so that the
; uninstaller removes it whoever runs it.
;
; Silent: `tessarin-<version>-setup.exe /S [/D=folder]`, `Uninstall.exe /S`.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!macro RequireDefine NAME
  !ifndef ${NAME}
    !error "${NAME} is not defined: the build's `installer` target defines it"
  !endif
!macroend
!insertmacro RequireDefine VERSION
!insertmacro RequireDefine VERSION4
!insertmacro RequireDefine GUI_EXE
!insertmacro RequireDefine CLI_EXE
!insertmacro RequireDefine README
!insertmacro RequireDefine OUTFILE

!define PRODUCT "Tessarin"
!define PUBLISHER "The Tessarin developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Verbs under these classes show on the right-click menu of every file and of every folder.
!define FILES_VERB_KEY "Software\Classes\*\shell\${PRODUCT}"
!define FOLDERS_VERB_KEY "Software\Classes\Directory\shell\${PRODUCT}"
!define VERB_TEXT "Convert or deconvert with Tessarin"
!define START_MENU_SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define SHORTCUT_DESCRIPTION "Convert and deconvert files in place under a typed code"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An update goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is installed"
!define MUI_FINISHPAGE_TEXT "Start ${PRODUCT} from the Start menu, or right-click a file or a folder and choose $\"${VERB_TEXT}$\" (on Windows 11 under $\"Show more options$\"), or send files to it with Send to.$\r$\n$\r$\nThe command-line program tessarin-cli.exe is in $INSTDIR."
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Without administrator rights neither Program Files nor HKLM can be written: say so at once
; rather than fail half-way.
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "Installing or removing ${PRODUCT} needs administrator rights." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

!macro UseMachineWideLocations
  SetRegView 64
  SetShellVarContext all
!macroend

Function .onInit
  !insertmacro UseMachineWideLocations
  !insertmacro RequireAdministrator
FunctionEnd

Function un.onInit
  !insertmacro UseMachineWideLocations
  !insertmacro RequireAdministrator
  ; A wrong `_?=` folder would take away the registry entries and shortcuts but leave the programs.
  ${IfNot} ${FileExists} "$INSTDIR\Uninstall.exe"
    MessageBox MB_ICONSTOP "$INSTDIR holds no installation of ${PRODUCT}." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; Removes the Send to shortcut that the last install made, in whichever user's folder it lies.
!macro RemoveSendToShortcut UN
  Function ${UN}RemoveSendToShortcut
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "SendToShortcut"
    ${If} $0 != ""
      Delete "$0"
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro RemoveSendToShortcut ""
!insertmacro RemoveSendToShortcut "un."

Function CreateSendToShortcut
  SetShellVarContext current
  CreateShortcut "$SENDTO\${PRODUCT}.lnk" "$INSTDIR\tessarin.exe" "" "$INSTDIR\tessarin.exe" 0 \
    SW_SHOWNORMAL "" "${SHORTCUT_DESCRIPTION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SendToShortcut" "$SENDTO\${PRODUCT}.lnk"
  SetShellVarContext all
FunctionEnd

!macro WriteExplorerVerb KEY
  WriteRegStr HKLM "${KEY}" "" "${VERB_TEXT}"
  WriteRegStr HKLM "${KEY}" "Icon" "$INSTDIR\tessarin.exe"
  ; One window for a selection, not one per item: the verb shows for a single item only.
  WriteRegStr HKLM "${KEY}" "MultiSelectModel" "Single"
  WriteRegStr HKLM "${KEY}\command" "" '"$INSTDIR\tessarin.exe" "%1"'
!macroend

Function WriteUninstallEntry
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tessarin.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
FunctionEnd

Section "Tessarin"
  SetOutPath "$INSTDIR"
  File "/oname=tessarin.exe" "${GUI_EXE}"
  File "/oname=tessarin-cli.exe" "${CLI_EXE}"
  File "/oname=README.md" "${README}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "${START_MENU_SHORTCUT}" "$INSTDIR\tessarin.exe" "" "$INSTDIR\tessarin.exe" 0 \
    SW_SHOWNORMAL "" "${SHORTCUT_DESCRIPTION}"
  Call RemoveSendToShortcut
  Call CreateSendToShortcut
  !insertmacro WriteExplorerVerb "${FILES_VERB_KEY}"
  !insertmacro WriteExplorerVerb "${FOLDERS_VERB_KEY}"
  Call WriteUninstallEntry
SectionEnd

Section "Uninstall"
  Call un.RemoveSendToShortcut
  Delete "${START_MENU_SHORTCUT}"
  DeleteRegKey HKLM "${FILES_VERB_KEY}"
  DeleteRegKey HKLM "${FOLDERS_VERB_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; A program still running is removed at the next restart.
  Delete /REBOOTOK "$INSTDIR\tessarin.exe"
  Delete /REBOOTOK "$INSTDIR\tessarin-cli.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: the folder may have been one that already held other files.
  RMDir "$INSTDIR"
  ${If} ${RebootFlag}
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
SectionEnd
