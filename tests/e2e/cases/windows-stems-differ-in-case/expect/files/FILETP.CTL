CuX.TXT
CuP.DAT
cuX.TXT
cuP.DAT
