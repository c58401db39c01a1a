; limits.ctl: the limits of each call, by access condition.
; Every line whose condition the caller passes is applied, later lines
; over earlier ones. After the quoted condition, separated by commas:
;  minutes per day, download KB per day (-1 no limit), calls per day,
;  file ratio, KB ratio, no ratio check (1 yes), post ratio,
;  private, public and netmail posts per call, sysop pages per call.
"",30,2048,5,0,0,0,0,-1,-1,-1,3
"s30",60,8192,10,0,0,0,0,-1,-1,-1,5
"s200",1440,-1,-1,0,0,1,0,-1,-1,-1,-1
