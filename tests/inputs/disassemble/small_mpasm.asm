; DISASSEMBLY FROM PIC16F84 TO MPASM ON 12-23-2026 AT 14:30:00

       LIST P=16F84,R=DEC

INDF:     EQU H'00'
TMR0:     EQU H'01'
PCL:      EQU H'02'
STATUS:   EQU H'03'
FSR:      EQU H'04'
PORTA:    EQU H'05'
PORTB:    EQU H'06'
NIL:      EQU H'07'
EEDATA:   EQU H'08'
EEADR:    EQU H'09'
PCLATH:   EQU H'0A'
INTCON:   EQU H'0B'
REG0C:    EQU H'0C'
REG0D:    EQU H'0D'
REG0E:    EQU H'0E'
REG0F:    EQU H'0F'
REG10:    EQU H'10'
REG11:    EQU H'11'
REG12:    EQU H'12'
REG13:    EQU H'13'
REG14:    EQU H'14'
REG15:    EQU H'15'
REG16:    EQU H'16'
REG17:    EQU H'17'
REG18:    EQU H'18'
REG19:    EQU H'19'
REG1A:    EQU H'1A'
REG1B:    EQU H'1B'
REG1C:    EQU H'1C'
REG1D:    EQU H'1D'
REG1E:    EQU H'1E'
REG1F:    EQU H'1F'
REG20:    EQU H'20'
REG21:    EQU H'21'
REG22:    EQU H'22'
REG23:    EQU H'23'
REG24:    EQU H'24'
REG25:    EQU H'25'
REG26:    EQU H'26'
REG27:    EQU H'27'
REG28:    EQU H'28'
REG29:    EQU H'29'
REG2A:    EQU H'2A'
REG2B:    EQU H'2B'
REG2C:    EQU H'2C'
REG2D:    EQU H'2D'
REG2E:    EQU H'2E'
REG2F:    EQU H'2F'
REG30:    EQU H'30'
REG31:    EQU H'31'
REG32:    EQU H'32'
REG33:    EQU H'33'
REG34:    EQU H'34'
REG35:    EQU H'35'
REG36:    EQU H'36'
REG37:    EQU H'37'
REG38:    EQU H'38'
REG39:    EQU H'39'
REG3A:    EQU H'3A'
REG3B:    EQU H'3B'
REG3C:    EQU H'3C'
REG3D:    EQU H'3D'
REG3E:    EQU H'3E'
REG3F:    EQU H'3F'
W:        EQU 0
F:        EQU 1

          ORG 0

JMP0000:  GOTO   JMP0005
          NOP    
          NOP    
          NOP    

JMP0004:  GOTO   JMP0005

JMP0005:  BSF    STATUS,5
          MOVLW  65         ; %01000001 $41 "A"
          MOVF   REG0C,W
          CALL   JMP0004
          RETURN 
          GOTO   JMP0000
          ADDLW  255        ; %11111111 $FF "ÿ"
          END
