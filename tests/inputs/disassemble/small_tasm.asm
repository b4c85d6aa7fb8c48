; DISASSEMBLY FROM PIC16F84 TO TASM ON 12-23-2026 AT 14:30:00

          .AVSYM
INDF:     .EQU $00
TMR0:     .EQU $01
PCL:      .EQU $02
STATUS:   .EQU $03
FSR:      .EQU $04
PORTA:    .EQU $05
PORTB:    .EQU $06
NIL:      .EQU $07
EEDATA:   .EQU $08
EEADR:    .EQU $09
PCLATH:   .EQU $0A
INTCON:   .EQU $0B
REG0C:    .EQU $0C
REG0D:    .EQU $0D
REG0E:    .EQU $0E
REG0F:    .EQU $0F
REG10:    .EQU $10
REG11:    .EQU $11
REG12:    .EQU $12
REG13:    .EQU $13
REG14:    .EQU $14
REG15:    .EQU $15
REG16:    .EQU $16
REG17:    .EQU $17
REG18:    .EQU $18
REG19:    .EQU $19
REG1A:    .EQU $1A
REG1B:    .EQU $1B
REG1C:    .EQU $1C
REG1D:    .EQU $1D
REG1E:    .EQU $1E
REG1F:    .EQU $1F
REG20:    .EQU $20
REG21:    .EQU $21
REG22:    .EQU $22
REG23:    .EQU $23
REG24:    .EQU $24
REG25:    .EQU $25
REG26:    .EQU $26
REG27:    .EQU $27
REG28:    .EQU $28
REG29:    .EQU $29
REG2A:    .EQU $2A
REG2B:    .EQU $2B
REG2C:    .EQU $2C
REG2D:    .EQU $2D
REG2E:    .EQU $2E
REG2F:    .EQU $2F
REG30:    .EQU $30
REG31:    .EQU $31
REG32:    .EQU $32
REG33:    .EQU $33
REG34:    .EQU $34
REG35:    .EQU $35
REG36:    .EQU $36
REG37:    .EQU $37
REG38:    .EQU $38
REG39:    .EQU $39
REG3A:    .EQU $3A
REG3B:    .EQU $3B
REG3C:    .EQU $3C
REG3D:    .EQU $3D
REG3E:    .EQU $3E
REG3F:    .EQU $3F
JMP0000:  .EQU $00
W:        .EQU 0
F:        .EQU 1

          .ORG 4
JMP0004:  GOTO   JMP0005
          .ORG 5

JMP0005:  BSF    STATUS,5
          MOVLW  65         ; %01000001 $41 "A"
          MOVF   REG0C,W
          CALL   JMP0004
          RETURN 
          GOTO   JMP0000
          ADDLW  255        ; %11111111 $FF "ÿ"
          .END
