// placeholder until the widgets exist
