; Generated file lists (menu command 430 names a section: ":weekly").
; Each section lists its areas into one file per area (INAME:, in the
; area's directory) and one general file (GNAME:, in GAREA:'s directory),
; through the file list prompts, and lists the files made.
:weekly
AREAS:EXCEPT
HDR::171
FMT::170
FTR::172
GFTR::172
INAME:FILES%N.TXT
IDESC:The files of %s
GNAME:ALLFILES.TXT
GAREA:0
GDESC:Every file of the board
