// The dangling else: one shift/reduce conflict, declared, resolved as shift.
%namespace Ifelse
%token IF THEN ELSE OTHER COND
%expect 1
%%
stmt : IF COND THEN stmt
     | IF COND THEN stmt ELSE stmt
     | OTHER
     ;
