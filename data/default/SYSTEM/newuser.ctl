; newuser.ctl: what a new user gets, and what the sysop's validation gives.
; USER:all applies to every new user, USER:\VALIDATE USER to a validation,
; USER:<alias> to that user only. SL: security level, GF: a general flag,
; MONEY: and NET: credits, LP: a line shown to the caller.
USER:all
SL:20
GF:1
LP:Your account has been created with security level 20.
USER:\VALIDATE USER
SL:30
GF:2
