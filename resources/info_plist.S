/* Embeds resources/Info.plist (the program's name and the reasons it gives
   for the speech and microphone permissions) into the ELF section
   .info_plist of the executable, byte for byte, allocated but never read by
   the program's own code. The build names the file in PX_INFO_PLIST. Read it
   back with: objcopy --dump-section .info_plist=OUT px-listen */
	.section .info_plist,"a"
	.incbin PX_INFO_PLIST
	.section .note.GNU-stack,"",@progbits
