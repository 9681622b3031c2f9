CuX.TXT
CuP.DAT
ResultsX.TXT
ResultsP.DAT
ZnX.TXT
ZnP.DAT
