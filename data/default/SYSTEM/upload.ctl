; upload.ctl: what happens to an upload that fails its test or is a duplicate.
; Such a file is never listed. By default it is kept for the sysop in the
; directory beside its area's own, named as that one with ".BAD" added
; (C:\BBS\FILES\ keeps them in C:\BBS\FILES.BAD\). One line changes that:
;   failed C:\BBS\HOLD\     keep them all in this directory
;   failed delete            delete them
