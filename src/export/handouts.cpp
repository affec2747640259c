namespace acidbase {} 
