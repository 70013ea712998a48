{ A "DGRD" grid block through Free Pascal's own component reader and writer.
  dgrd_client read FILE   prints the header values and every dot record of our block
  dgrd_client write FILE  writes a 3 x 2 block of known dots with TWriter }
program dgrd_client;
{$mode objfpc}{$H+}
uses Classes, SysUtils;

type
  TDotPoint = packed record
    X, Y, Reserved8, Color, Value: LongInt;
    WorkCount, WorkState: SmallInt;
    Reserved24: array[0..7] of Byte;
    Pinned, Reserved33, Selected, Visible: Byte;
    U, V: Single;
    Disabled, Barrier: Byte;
    MarkColor: LongInt;
  end;

const
  Magic: array[0..3] of Char = ('D', 'G', 'R', 'D');

procedure ReadBlock(const FileName: string);
var
  S: TFileStream;
  R: TReader;
  M: array[0..3] of Char;
  Rows, Cols, Size, K: LongInt;
  D: TDotPoint;
begin
  S := TFileStream.Create(FileName, fmOpenRead);
  try
    S.ReadBuffer(M, 4);
    WriteLn('magic ', M[0], M[1], M[2], M[3]);
    R := TReader.Create(S, 8096);
    try
      WriteLn('tag ', R.ReadInteger);
      WriteLn('version ', R.ReadInteger);
      WriteLn('text [', R.ReadString, ']');
      WriteLn('circular ', R.ReadBoolean);
      WriteLn('minx ', R.ReadInteger);
      WriteLn('miny ', R.ReadInteger);
      WriteLn('maxx ', R.ReadInteger);
      WriteLn('maxy ', R.ReadInteger);
      Rows := R.ReadInteger;
      Cols := R.ReadInteger;
      Size := R.ReadInteger;
      WriteLn('rows ', Rows);
      WriteLn('cols ', Cols);
      WriteLn('size ', Size);
      WriteLn('record ', SizeOf(TDotPoint));
      for K := 0 to 2 * Rows * Cols - 1 do
      begin
        R.Read(D, Size);
        WriteLn('dot ', K, ' ', D.X, ' ', D.Y, ' ', D.Value, ' ', D.Color, ' ', D.Pinned, ' ',
          D.Selected, ' ', D.Visible, ' ', D.MarkColor, ' ', Round(D.U * 1000), ' ', Round(D.V * 1000));
      end;
    finally
      R.Free;
    end;
    WriteLn('position ', S.Position, ' of ', S.Size);
  finally
    S.Free;
  end;
end;

procedure WriteBlock(const FileName: string);
var
  S: TFileStream;
  W: TWriter;
  I, J, Pass: LongInt;
  D: TDotPoint;
begin
  S := TFileStream.Create(FileName, fmCreate);
  try
    S.WriteBuffer(Magic, 4);
    W := TWriter.Create(S, 8096);
    try
      W.WriteInteger(16);
      W.WriteInteger(2);
      W.WriteString('');
      W.WriteBoolean(False);
      W.WriteInteger(-1000);
      W.WriteInteger(-300);
      W.WriteInteger(1000);
      W.WriteInteger(70000);
      W.WriteInteger(2);
      W.WriteInteger(3);
      W.WriteInteger(SizeOf(TDotPoint));
      for Pass := 0 to 1 do
        for J := 0 to 1 do
          for I := 0 to 2 do
          begin
            FillChar(D, SizeOf(D), 0);
            D.X := I * 1000 - 1000 + Pass;
            D.Y := J * 70300 - 300;
            D.Value := 10 * I + J - 20;
            D.Color := $00FF8000 + I;
            D.Pinned := (I + J) mod 2;
            D.Visible := 1;
            D.U := I / 2;
            D.V := J;
            D.MarkColor := -I;
            W.Write(D, SizeOf(D));
          end;
    finally
      W.Free;
    end;
  finally
    S.Free;
  end;
end;

begin
  if ParamCount <> 2 then Halt(2);
  if ParamStr(1) = 'read' then ReadBlock(ParamStr(2))
  else if ParamStr(1) = 'write' then WriteBlock(ParamStr(2))
  else Halt(2);
end.
