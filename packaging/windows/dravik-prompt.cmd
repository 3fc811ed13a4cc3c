@echo off
rem The Start menu's "Dravik command prompt": a command prompt in the user's
rem folder where dravik-convert runs by its name (CR LF line ends are added by
rem scripts/package-windows).
set "PATH=%~dp0;%PATH%"
cd /d "%USERPROFILE%"
echo Dravik: "dravik-convert INPUT REPORT" converts a data file;
echo "dravik-convert --help" lists the options. The example:
echo     dravik-convert "%~dp0survey.txt" survey-report.txt
echo.
