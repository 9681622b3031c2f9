CuX.TXT
CuP.DAT
	PbX.TXT
	PbP.DAT
