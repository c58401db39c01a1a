C:\MAILER\MAILER.EXE /P1
hours 22:00-06:00
5 connect 19200/ARQ
7 import C:\TOSS\IN
1 quit
2 events
3 local
4 disable
